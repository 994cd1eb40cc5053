/*
 * Reads, checks, writes and edits the scheduled jobs file as plain JSON data, and reads a few
 * members of one job. parse_jobs_file drops a byte-order mark, parses the text, then checks only
 * the top-level shape and each job's `id`. When a check fails, the scanners in the unnamed
 * namespace walk the raw text again to the value concerned, so the error can name a line and
 * column. jobs_file_rule ties parsing and serializing to the shared document editor; loading and
 * editing go through it, and saving uses its file mode.
 */
#include "tasks/jobs_file.h"

#include "home/paths.h"
#include "platform/file_system.h"
#include "util/json_read.h"
#include "util/text.h"
#include "util/try.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace tarnwick::tasks {

using home::openclaw_dir;

namespace {

// Every error parse_jobs_file returns starts with this prefix, through parse_error.
constexpr std::string_view k_parse_prefix = "Failed to parse jobs.json: ";
constexpr std::string_view k_bom = "\xEF\xBB\xBF";

std::string parse_error(std::string_view message) { return std::string(k_parse_prefix) + std::string(message); }

// A value in the document by the keys and indices that lead to it.
using ValuePath = std::vector<std::variant<std::string, std::size_t>>;

// Skips only the four whitespace characters JSON allows between tokens, not other Unicode spaces.
std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// The offset just past the string or value that starts at `at` in a text that
// parses.
std::size_t skip_string(std::string_view text, std::size_t at) {
  // Starts on the opening quote; a backslash skips the character after it, so an escaped quote
  // does not end the string. The min keeps an unterminated string from reaching past the end.
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\') ++at;
  }
  return std::min(at + 1, text.size());
}

// Objects and arrays go to json_value_end; a number or literal ends at the first delimiter or
// whitespace, so for `1}` it returns the offset of the brace.
std::size_t skip_value(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] == '{' || text[at] == '[') return json_value_end(text, at);
  while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' ' &&
         text[at] != '\t' && text[at] != '\n' && text[at] != '\r') {
    ++at;
  }
  return at;
}

// Where the value at `path` starts; of a key given twice, the later counts, as
// the reader takes it.
std::size_t value_start(std::string_view text, const ValuePath& path) {
  // Each step scans the members of the container at `at`. Object keys are parsed as JSON, so
  // escaped keys compare by their value, and array elements are counted by index. `found` keeps
  // the last match, so of a repeated key the later one wins, as the parser has it. Without a
  // match, `at` becomes the text's end. Example: for {"jobs",0} in
  // {"version":1,"jobs":[],"jobs":[1]} it lands on the `1` of the second array, column 32.
  std::size_t at = skip_space(text, 0);
  for (const auto& step : path) {
    if (at >= text.size()) return text.size();
    std::size_t found = text.size();
    std::size_t index = 0;
    const bool object = text[at] == '{';
    for (at = skip_space(text, at + 1); at < text.size() && text[at] != '}' && text[at] != ']';) {
      bool match = false;
      if (object) {
        const std::size_t key_end = skip_string(text, at);
        const auto key = parse_json<Json>(text.substr(at, key_end - at));
        match = key && std::holds_alternative<std::string>(step) && *key == std::get<std::string>(step);
        // Passes the key, any space, the colon and any space again, to the first character of the
        // value.
        at = skip_space(text, skip_space(text, key_end) + 1);  // past the colon
      } else {
        match = std::holds_alternative<std::size_t>(step) && std::get<std::size_t>(step) == index;
      }
      if (match) found = at;
      at = skip_space(text, skip_value(text, at));
      // Consumes the comma between members; the loop stops at the container's closing bracket.
      if (at < text.size() && text[at] == ',') at = skip_space(text, at + 1);
      ++index;
    }
    at = found;
  }
  return at;
}

// The offset of the value's last character (of an object, its closing brace).
std::size_t value_end(std::string_view text, const ValuePath& path) {
  const std::size_t start = value_start(text, path);
  const std::size_t end = skip_value(text, start);
  // skip_value returns one past the value, so one less is its last character. Of {"version":1}
  // with an empty path that is the brace at column 13. At the end of the text nothing is skipped
  // and `start` is returned.
  return end > start ? end - 1 : start;
}

// " at line L column C" for the character at `offset`.
std::string position_text(std::string_view text, std::size_t offset) {
  std::string where = text_position(text, offset);  // "line L, column C"
  // Drops the comma so shape faults read "line L column C", while the parser's own errors keep
  // their comma.
  if (const auto comma = where.find(','); comma != std::string::npos) where.erase(comma, 1);
  return " at " + where;
}

}  // namespace

std::string jobs_file_path() { return openclaw_dir() + "/cron/jobs.json"; }
std::string runs_dir_path() { return openclaw_dir() + "/cron/runs"; }

// Used both for blank text and for a missing file.
JobsFile empty_jobs_file() { return JobsFile{Json{{"version", 1}, {"jobs", Json::array()}}}; }

std::expected<JobsFile, std::string> parse_jobs_file(std::string_view text) {
  // Removed before anything else, so positions count from after the mark: a marked {} reports
  // column 2, as an unmarked one does.
  if (text.starts_with(k_bom)) text.remove_prefix(k_bom.size());
  // Blank text, including Unicode spaces, is an empty file, not a parse error.
  if (trim_unicode(text).empty()) return empty_jobs_file();
  auto parsed = parse_json<Json>(text);
  // The parser's message already carries its own position, so no path is looked up here.
  if (!parsed) return std::unexpected(parse_error(parsed.error()));
  Json doc = std::move(*parsed);
  // A fault of the file's shape names where it was found, as the reader's own
  // faults do: the end of the value concerned (of an object lacking a member,
  // its closing brace).
  const auto fault = [&](std::string_view what, const ValuePath& path) {
    return std::unexpected(parse_error(std::string(what) + position_text(text, value_end(text, path))));
  };
  // The checks run in this order, so {} reports the missing `version` before the missing `jobs`.
  if (!doc.is_object()) return fault("the top level is not an object", {});
  if (!doc.contains("version")) return fault("missing field `version`", {});
  if (!doc.contains("jobs")) return fault("missing field `jobs`", {});
  // Negative, fractional or non-number versions fail here; the shown value is cut to 200
  // characters.
  if (!doc["version"].is_number_unsigned()) {
    return fault("`version` is not an unsigned integer: " + cut_text(doc["version"].dump(), 200), {"version"});
  }
  if (!doc["jobs"].is_array()) return fault("`jobs` is not an array", {"jobs"});
  std::size_t index = 0;
  // `index` advances only after a job passes, so the message names the first failing job.
  for (const auto& job : doc["jobs"]) {
    const ValuePath at = {"jobs", index};
    const std::string name = "job " + std::to_string(index);
    if (!job.is_object()) return fault(name + " is not an object", at);
    if (!job.contains("id")) return fault(name + ": missing field `id`", at);
    // The path reaches the `id` value itself, not the job's closing brace.
    if (!job["id"].is_string()) return fault(name + ": `id` is not a text", {"jobs", index, "id"});
    ++index;
  }
  // The whole document is kept, every member of every job included, with no other check.
  return JobsFile{std::move(doc)};
}

std::string serialize_jobs_file(const JobsFile& file) {
  // Indents by two spaces, writes non-ASCII text as UTF-8 instead of escapes, and replaces invalid
  // UTF-8 instead of throwing.
  return file.doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

const platform::DocumentRule<JobsFile>& jobs_file_rule() {
  // Built once, on the first call. A read error becomes its text and an empty read an empty file.
  static const platform::DocumentRule<JobsFile> k_rule{
      .read = [](const platform::ReadText& text) -> std::expected<JobsFile, std::string> {
        if (!text) return std::unexpected(text.error().text);
        if (!*text) return empty_jobs_file();
        return parse_jobs_file(**text);
      },
      .write = [](const JobsFile& file) -> std::expected<std::string, std::string> {
        return serialize_jobs_file(file);
      },
      .mode = platform::secret_file_options(),
      .write_failure = "",
  };
  return k_rule;
}

std::expected<JobsFile, std::string> load_jobs_file() {
  return jobs_file_rule().read(platform::read_document_text(jobs_file_path()));
}

std::expected<void, std::string> save_jobs_file(const JobsFile& file) {
  // Creates missing parent folders and writes with the rule's owner-only mode.
  if (auto written = platform::real_file_system().write_file_with_parents(jobs_file_path(), serialize_jobs_file(file),
                                                                          jobs_file_rule().mode);
      !written) {
    return std::unexpected(written.error().text);
  }
  return {};
}

std::expected<void, std::string> edit_jobs_file(
    const std::function<std::expected<void, std::string>(JobsFile&)>& change) {
  // The callback reports `true` (changed) so the editor writes. An error from `change` is passed
  // on before any write, leaving the file as it was.
  return platform::edit_document<JobsFile>(jobs_file_path(), jobs_file_rule(),
                                           [&](JobsFile& file) -> std::expected<bool, std::string> {
                                             if (auto changed = change(file); !changed) {
                                               return std::unexpected(changed.error());
                                             }
                                             return true;
                                           });
}

Json* find_job(JobsFile& file, std::string_view id) {
  for (auto& job : file.jobs()) {
    // at("id") and get_ref rely on every job having a text id, as parse_jobs_file checks; a change
    // that adds a job must keep that.
    if (job.at("id").get_ref<const std::string&>() == id) return &job;
  }
  return nullptr;
}

const Json* find_job(const JobsFile& file, std::string_view id) {
  for (const auto& job : file.jobs()) {
    if (job.at("id").get_ref<const std::string&>() == id) return &job;
  }
  return nullptr;
}

std::string schedule_kind_name(const Json& job) {
  const Json* schedule = find_member(job, "schedule");
  // No schedule or no text `kind` gives "".
  return schedule ? text_member(*schedule, "kind").value_or("") : "";
}

std::string payload_kind_name(const Json& job) {
  const Json* payload = find_member(job, "payload");
  return payload ? text_member(*payload, "kind").value_or("") : "";
}

ScheduleKind schedule_kind(const Json& job) {
  const Json* schedule = find_member(job, "schedule");
  if (schedule == nullptr) return ScheduleKind::unknown;
  const std::string kind = schedule_kind_name(job);
  // A kind counts only when its own member is valid: "every" with a negative everyMs is unknown.
  if (kind == "cron" && text_member(*schedule, "expr")) return ScheduleKind::cron;
  if (kind == "every" && unsigned_member(*schedule, "everyMs")) return ScheduleKind::every;
  if (kind == "at" && schedule_at(job)) return ScheduleKind::at;
  if (kind == "interval" && unsigned_member(*schedule, "intervalMs")) return ScheduleKind::interval;
  return ScheduleKind::unknown;
}

PayloadKind payload_kind(const Json& job) {
  const std::string kind = payload_kind_name(job);
  // A known kind without its text (an agentTurn lacking `message`) is unknown.
  if (!payload_text(job)) return PayloadKind::unknown;
  if (kind == "agentTurn") return PayloadKind::agent_turn;
  if (kind == "systemEvent") return PayloadKind::system_event;
  return PayloadKind::unknown;
}

std::optional<std::string> payload_text(const Json& job) {
  const Json* payload = find_member(job, "payload");
  if (payload == nullptr) return std::nullopt;
  const std::string kind = text_member(*payload, "kind").value_or("");
  if (kind == "agentTurn") return text_member(*payload, "message");
  if (kind == "systemEvent") {
    // `text` is preferred; `event` is read only when `text` is absent or not a text.
    if (auto text = text_member(*payload, "text")) return text;
    return text_member(*payload, "event");
  }
  return std::nullopt;
}

std::optional<std::string> schedule_at(const Json& job) {
  const Json* schedule = find_member(job, "schedule");
  if (schedule == nullptr) return std::nullopt;
  // `at` is preferred; `time` is read only when `at` is absent or not a text.
  if (auto at = text_member(*schedule, "at")) return at;
  return text_member(*schedule, "time");
}

}  // namespace tarnwick::tasks
