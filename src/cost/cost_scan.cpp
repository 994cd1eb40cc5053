/*
 * Reads session transcripts into per-file usage and keeps the results between scans.
 * scan_sessions_folder lists the folder's regular files, takes only those counted_transcript_id
 * accepts, and for each one reuses the kept TranscriptUsage while the file's stamp is unchanged,
 * or else reads it through scan_file. scan_file reads fixed chunks into one padded buffer, and
 * feed_lines hands every complete line to a Reader, which parses it with simdjson and records a
 * UsageEntry for each message that has a usage field, plus the session id and timestamp marks. The
 * kept map is guarded by a mutex and replaced after each scan, and forget_scanned_transcripts
 * empties it.
 */
#include "cost/cost_scan.h"

#include <cmath>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "util/json_read_fast.h"
#include "util/text.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

namespace sj = simdjson::dom;

// Bytes read from a transcript at a time; a longer line grows the buffer.
// Small enough to come from the heap: fresh large blocks cost a page fault per
// page, which dominates a scan on some virtual machines.
constexpr std::size_t k_chunk = 64 << 10;

// Only a value that fits an unsigned 64-bit integer counts; 12.0, -1, strings and a missing key
// give nullopt so the caller can fall back.
std::optional<std::uint64_t> count_of(sj::element usage, std::string_view key) {
  std::uint64_t v = 0;
  if (usage[key].get_uint64().get(v)) return std::nullopt;
  return v;
}

// Turns the lines of one transcript into its usage.
class Reader {
 public:
  // The parser belongs to the scan's ScanMemory and is reused from file to file; the fallback id
  // stands when no header names the session.
  Reader(sj::parser& parser, std::string fallback_id) : m_fallback(std::move(fallback_id)), m_parser(parser) {}

  // `line` must be followed by simdjson::SIMDJSON_PADDING readable bytes.
  void line(const char* data, std::size_t size) {
    // Drops the carriage return of CRLF line endings.
    if (size > 0 && data[size - 1] == '\r') --size;
    sj::element record;
    // A line that does not parse, such as a partly written last line, is skipped.
    if (!read_json_fast(m_parser, std::string_view(data, size), record, true)) return;
    sj::object object;
    if (record.get_object().get(object)) return;
    std::string_view type;
    // Only the first session header counts; an empty id leaves the fallback in place.
    if (!m_header_seen && !record["type"].get_string().get(type) && type == "session") {
      m_header_seen = true;
      std::string_view id;
      if (!record["id"].get_string().get(id) && !id.empty()) m_usage.session_id = std::string(id);
    }
    // A record without a parsable timestamp keeps k_untimed.
    std::int64_t at = k_untimed;
    std::string_view stamp;
    if (!record["timestamp"].get_string().get(stamp)) {
      if (const auto ms = parse_rfc3339_ms(stamp)) {
        at = *ms;
        auto& marks = m_usage.marks;
        while (!marks.empty() && marks.back().at_ms <= at) marks.pop_back();
        marks.push_back({at, std::string(stamp)});
      }
    }
    sj::element message;
    // The timestamp mark is already kept, even when no usage entry follows.
    if (record["message"].get(message) || !message.is_object()) return;
    sj::element usage;
    if (message["usage"].get(usage)) return;
    UsageEntry entry;
    entry.at_ms = at;
    // A usage field that is not an object still adds an entry, with zero counts.
    if (usage.is_object()) {
      // The camelCase count wins, and the snake_case key is used only when it is no count.
      entry.input = count_of(usage, "input").value_or(count_of(usage, "input_tokens").value_or(0));
      entry.output = count_of(usage, "output").value_or(count_of(usage, "output_tokens").value_or(0));
      entry.cache_read = count_of(usage, "cacheRead").value_or(0);
      entry.cache_write = count_of(usage, "cacheWrite").value_or(0);
      sj::element cost;
      double total = 0;
      // A negative or non-finite total is no price: the entry is counted as unpriced.
      if (!usage["cost"].get(cost) && cost.is_object() && !cost["total"].get_double().get(total) &&
          std::isfinite(total) && total >= 0) {
        entry.has_total = true;
        entry.total = total;
      }
    }
    // A missing or non-string provider or model is grouped as "unknown".
    std::string_view provider = "unknown", model = "unknown";
    if (message["provider"].get_string().get(provider)) provider = "unknown";
    if (message["model"].get_string().get(model)) model = "unknown";
    entry.pair = pair_index(provider, model);
    m_usage.entries.push_back(entry);
  }

  // Callable once, on an rvalue; the usage is moved out.
  TranscriptUsage finish() && {
    if (m_usage.session_id.empty()) m_usage.session_id = std::move(m_fallback);
    return std::move(m_usage);
  }

 private:
  std::uint32_t pair_index(std::string_view provider, std::string_view model) {
    auto& pairs = m_usage.pairs;
    // Linear search from the newest pair; indices never change because pairs are only appended.
    for (std::size_t i = pairs.size(); i-- > 0;) {
      if (pairs[i].first == provider && pairs[i].second == model) return static_cast<std::uint32_t>(i);
    }
    pairs.emplace_back(provider, model);
    return static_cast<std::uint32_t>(pairs.size() - 1);
  }

  std::string m_fallback;
  sj::parser& m_parser;
  bool m_header_seen = false;
  TranscriptUsage m_usage;
};

// Feeds the complete lines of `buffer` (its last SIMDJSON_PADDING bytes are
// padding) to the reader; answers where the unfinished rest starts.
std::size_t feed_lines(Reader& reader, const std::string& buffer, std::size_t data_size) {
  // Searches for line feeds only before data_size, so the padding is never read as part of a line.
  // Answers the offset of the unfinished rest, or data_size when every line was complete.
  std::size_t start = 0;
  while (start < data_size) {
    const auto nl = buffer.find('\n', start);
    if (nl == std::string::npos || nl >= data_size) break;
    reader.line(buffer.data() + start, nl - start);
    start = nl + 1;
  }
  return start;
}

// What a scan reuses from file to file: the parser's and the line buffer's memory.
struct ScanMemory {
  sj::parser parser;
  std::string buffer;  // an unfinished line, then a chunk, then the padding
};

std::optional<TranscriptUsage> scan_file(const std::string& path, std::string fallback_id, ScanMemory& memory) {
  // A file that cannot be opened or read is left out of this scan.
  auto file = platform::real_file_system().open_readable(path);
  if (!file) return std::nullopt;
  const std::uint64_t size = (*file)->size();
  Reader reader(memory.parser, std::move(fallback_id));
  std::string& buffer = memory.buffer;
  buffer.clear();
  for (std::uint64_t offset = 0; offset < size;) {
    auto piece = (*file)->read_at(offset, static_cast<std::size_t>(std::min<std::uint64_t>(k_chunk, size - offset)));
    if (!piece) return std::nullopt;
    if (piece->empty()) break;  // the file shrank meanwhile
    offset += piece->size();
    // The chunk joins the unfinished line kept from the previous read, so a line longer than
    // k_chunk accumulates over several reads.
    buffer += *piece;
    const std::size_t data_size = buffer.size();
    buffer.append(simdjson::SIMDJSON_PADDING, ' ');
    const std::size_t rest = feed_lines(reader, buffer, data_size);
    // Removes the padding and then the lines already fed, leaving only the unfinished rest in the
    // buffer.
    buffer.resize(data_size);
    buffer.erase(0, rest);
  }
  if (!buffer.empty()) {  // a last line without its line feed (maybe still being written)
    const std::size_t data_size = buffer.size();
    buffer.append(simdjson::SIMDJSON_PADDING, ' ');
    reader.line(buffer.data(), data_size);
  }
  return std::move(reader).finish();
}

// What the scans keep, per file path.
struct Kept {
  platform::FileStamp stamp;
  std::shared_ptr<const TranscriptUsage> usage;
};

// Held for the whole folder scan, so concurrent scans and forget_scanned_transcripts run one at a
// time.
std::mutex g_kept_mutex;
std::map<std::string, Kept> g_kept;

// Accepts 20 characters, or 24 with a dot and three fraction digits; "yesterday" fails on length
// alone.
bool is_archive_time(std::string_view t) {
  // 2026-03-13T10-20-30.123Z, the fraction optional
  if (t.size() != 20 && t.size() != 24) return false;
  for (std::size_t i = 0; i < 19; ++i) {
    const bool dash = i == 4 || i == 7 || i == 13 || i == 16;
    // Position 10 must be T, positions 4, 7, 13 and 16 dashes, and every other position in the
    // first 19 a digit.
    if (i == 10 ? t[i] != 'T' : dash ? t[i] != '-' : !is_digit(t[i])) return false;
  }
  if (t.size() == 24 && (t[19] != '.' || !is_digit(t[20]) || !is_digit(t[21]) || !is_digit(t[22]))) return false;
  return t.back() == 'Z';
}

}  // namespace

// Walks from the smallest mark upward and answers the stamp text of the last record in file order
// at or after start_ms, or an empty string when none is.
std::string TranscriptUsage::last_time_from(std::int64_t start_ms) const {
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (it->at_ms >= start_ms) return it->text;
  }
  return {};
}

// Uses the first ".jsonl" in the name. "s01.jsonl.bak" has the rest ".bak" and is rejected, a name
// starting with ".jsonl" would give an empty id and is rejected, and
// "archived.jsonl.reset.<archive time>" gives "archived". The match is case-sensitive.
std::optional<std::string> counted_transcript_id(std::string_view name) {
  constexpr std::string_view k_ext = ".jsonl";
  const auto at = name.find(k_ext);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view rest = name.substr(at + k_ext.size());
  if (!rest.empty()) {
    const bool archived = (rest.starts_with(".reset.") && is_archive_time(rest.substr(7))) ||
                          (rest.starts_with(".deleted.") && is_archive_time(rest.substr(9)));
    if (!archived) return std::nullopt;
  }
  return std::string(name.substr(0, at));
}

ScannedFolder scan_sessions_folder(const std::string& folder) {
  ScannedFolder out;
  // A missing folder answers exists false and no files, and leaves the kept map as it was.
  if (!platform::real_file_system().exists(folder)) return out;
  out.exists = true;
  auto names = platform::list_regular_files(folder);
  std::lock_guard lock(g_kept_mutex);
  std::map<std::string, Kept> kept;
  std::optional<ScanMemory> memory;
  // A listing that fails is treated as empty, which then empties the kept map.
  for (const auto& name : names ? *names : std::vector<std::string>{}) {
    auto id = counted_transcript_id(name);
    if (!id) continue;
    const std::string path = (std::filesystem::path(folder) / name).string();
    const auto stamp = platform::real_file_system().stamp(path);
    if (!stamp) continue;
    // Reused only when the stamp equals the one recorded at the last read; the entry moves into
    // the new map.
    if (auto it = g_kept.find(path); it != g_kept.end() && it->second.stamp == *stamp) {
      out.files.push_back(it->second.usage);
      kept.emplace(path, std::move(it->second));
      ++out.reused;
      continue;
    }
    // Parser and buffer are created only when some file actually needs reading.
    if (!memory) memory.emplace();
    auto usage = scan_file(path, std::move(*id), *memory);
    // A file that failed to read is neither counted nor kept, so the next scan tries it again.
    if (!usage) continue;
    auto shared = std::make_shared<const TranscriptUsage>(std::move(*usage));
    out.files.push_back(shared);
    kept.emplace(path, Kept{*stamp, std::move(shared)});
    ++out.read;
  }
  g_kept = std::move(kept);  // files gone from the folder are forgotten
  return out;
}

// Makes the next scan read every transcript again.
void forget_scanned_transcripts() {
  std::lock_guard lock(g_kept_mutex);
  g_kept.clear();
}

}  // namespace tarnwick::cost
