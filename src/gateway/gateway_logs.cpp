/*
 * Reads the gateway's four log files from their ends and merges their trimmed, secret-masked lines
 * into one list in byte order with no duplicates. It also turns those lines into records for
 * display. merged_log_lines feeds recent_log_entries, which passes each line to parse_log_entry
 * along with the current local time from local_time_rfc3339, then orders the records by timestamp
 * text. clear_log_files truncates the same paths that log_file_paths lists, in the same order.
 */
#include "gateway/gateway_logs.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "gateway/log_tail.h"
#include "home/paths.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/secrets.h"
#include "util/text.h"
#include "util/utc_time.h"

namespace tarnwick::gateway {
namespace {

constexpr std::uint32_t k_recent_lines = 100;

}  // namespace

std::vector<std::string> log_file_paths() {
  const std::string home = home::openclaw_dir();
  return {home + "/logs/gateway.log", home + "/logs/gateway.err.log", home + "/stderr.log", home + "/stdout.log"};
}

std::vector<std::string> merged_log_lines(std::uint32_t count) {
  std::vector<std::string> merged;
  // Each file is tailed on its own, so up to four times count lines gather before the sort and the
  // final cut.
  for (const auto& path : log_file_paths()) {
    if (!platform::real_file_system().exists(path)) continue;
    auto lines = read_last_lines(path, count);
    if (!lines) continue;  // an unreadable file contributes nothing
    for (const auto& line : *lines) {
      if (auto t = trim_unicode(line); !t.empty()) {
        // A program's error dump may carry its credentials ("app_secret":"...").
        std::string shown(t);
        mask_secrets_in(shown);
        merged.push_back(std::move(shown));
      }
    }
  }
  std::sort(merged.begin(), merged.end());  // byte order: std::string compares as unsigned char
  // std::unique drops only adjacent equal lines, which the sort has brought together; a line found
  // in two files shows once.
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  // Keeps the last count lines in byte order, not the newest ones. From a, b, c, "same line" and a
  // non-ASCII line, count 2 leaves "same line" and the non-ASCII line.
  if (merged.size() > count) merged.erase(merged.begin(), merged.end() - count);
  return merged;
}

Json to_json(const LogEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["timestamp"] = e.timestamp;
  j["level"] = e.level;
  j["module"] = e.module;
  j["message"] = e.message;
  j["args"] = Json::array();
  return j;
}

// The length check guards the index. Index 10 is where the date ends, so a blank there is refused
// before parsing.
bool is_rfc3339(std::string_view s) { return s.size() > 10 && s[10] != ' ' && parse_rfc3339_ms(s).has_value(); }

std::string local_time_rfc3339() {
  const auto t = platform::local_time_now();
  std::string fraction;
  // Zero nanoseconds writes no fraction. Otherwise the fraction uses the fewest of 3, 6 or 9
  // digits that hold the value exactly: 123000000 ns gives ".123" and 123456000 ns gives
  // ".123456".
  if (t.nanos != 0) {
    const auto ns = t.nanos;
    fraction = ns % 1'000'000 == 0 ? fmt::format(".{:03}", ns / 1'000'000)
               : ns % 1'000 == 0   ? fmt::format(".{:06}", ns / 1'000)
                                   : fmt::format(".{:09}", ns);
  }
  // The offset is taken in whole minutes, and its absolute value is split into hours and minutes.
  // 28800 s gives "+08:00", and -19800 s gives -330 min, which prints as "-05:30". A zero offset
  // prints "+00:00", never "Z".
  const auto offset = t.utc_offset_seconds / 60;
  const auto off_abs = offset < 0 ? -offset : offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, fraction, offset < 0 ? '-' : '+', off_abs / 60, off_abs % 60);
}

LogEntry parse_log_entry(std::string_view line, std::size_t position, const std::string& now) {
  LogEntry e{fmt::format("log-{}", position), now, "info", "core", std::string(line)};
  const auto tokens = split_unicode_white_space(line);
  bool took_message = false;
  // The structured form needs at least three tokens, a valid timestamp first and a known level
  // second. Rejoining the tokens with single spaces collapses runs of whitespace in the message.
  if (tokens.size() >= 3 && is_rfc3339(tokens[0])) {
    // The timestamp is kept even when the level below is unknown. So "…Z NOTICE disk error" keeps
    // its own time but gets its level from the keyword search.
    e.timestamp = std::string(tokens[0]);
    const std::string level = lower_ascii(tokens[1]);
    if (level == "info" || level == "error" || level == "warn" || level == "debug" || level == "trace") {
      e.level = level;
      const auto third = tokens[2];
      if (third.starts_with('[') && third.ends_with(']') && third.size() >= 2) {
        e.module = std::string(third.substr(1, third.size() - 2));
        e.message = join(std::span(tokens).subspan(3), " ");
      } else {
        e.message = join(std::span(tokens).subspan(2), " ");
      }
      took_message = true;
    }
  }
  if (!took_message) {
    // Nothing but perhaps the timestamp came from the line: a word in it may tell the level.
    const std::string lower = lower_ascii(line);
    // The keywords are tried in this order, so a line holding both "error" and "warn" is an error.
    // "trace" is recognised only in the structured form.
    if (lower.find("error") != std::string::npos) {
      e.level = "error";
    } else if (lower.find("warn") != std::string::npos) {
      e.level = "warn";
    } else if (lower.find("debug") != std::string::npos) {
      e.level = "debug";
    }
  }
  return e;
}

std::vector<LogEntry> recent_log_entries() {
  const auto lines = merged_log_lines(k_recent_lines);
  std::vector<LogEntry> entries;
  entries.reserve(lines.size());
  // The index in byte order becomes the id, so ids follow the merged order, not time.
  for (std::size_t i = 0; i < lines.size(); ++i) entries.push_back(parse_log_entry(lines[i], i, local_time_rfc3339()));
  // Compares timestamp texts, not parsed times. Because the sort is stable, records with equal
  // timestamps keep their byte order and ids.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LogEntry& a, const LogEntry& b) { return a.timestamp > b.timestamp; });
  return entries;
}

std::expected<void, std::string> clear_log_files() {
  auto& files = platform::real_file_system();
  for (const auto& path : log_file_paths()) {
    // Missing files are skipped, so clearing creates none. The first failed truncate returns at
    // once, and later files stay untouched.
    if (!files.exists(path)) continue;
    if (auto r = files.truncate(path); !r) {
      return std::unexpected(fmt::format("无法清空日志文件 {}: {}", path, r.error().text));
    }
  }
  return {};
}

}  // namespace tarnwick::gateway
