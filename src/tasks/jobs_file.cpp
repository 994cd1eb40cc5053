#include "tasks/jobs_file.h"

#include "platform/file_system.h"
#include "shell/file_lock.h"
#include "shell/paths.h"
#include "util/json_read.h"
#include "util/text.h"

namespace tarnwick::tasks {

using shell::lock_file;
using shell::openclaw_dir;

namespace {

constexpr std::string_view k_parse_prefix = "Failed to parse jobs.json: ";
constexpr std::string_view k_bom = "\xEF\xBB\xBF";

std::string parse_error(std::string_view message) { return std::string(k_parse_prefix) + std::string(message); }

}  // namespace

std::string jobs_file_path() { return openclaw_dir() + "/cron/jobs.json"; }
std::string runs_dir_path() { return openclaw_dir() + "/cron/runs"; }

JobsFile empty_jobs_file() { return JobsFile{Json{{"version", 1}, {"jobs", Json::array()}}}; }

std::expected<JobsFile, std::string> parse_jobs_file(std::string_view text) {
  if (text.starts_with(k_bom)) text.remove_prefix(k_bom.size());
  if (trim_unicode(text).empty()) return empty_jobs_file();
  auto parsed = parse_json<Json>(text);
  if (!parsed) return std::unexpected(parse_error(parsed.error()));
  Json doc = std::move(*parsed);
  if (!doc.is_object()) return std::unexpected(parse_error("the top level is not an object"));
  if (!doc.contains("version")) return std::unexpected(parse_error("missing field `version`"));
  if (!doc.contains("jobs")) return std::unexpected(parse_error("missing field `jobs`"));
  if (!doc["version"].is_number_unsigned()) {
    return std::unexpected(parse_error("`version` is not an unsigned integer: " + doc["version"].dump()));
  }
  if (!doc["jobs"].is_array()) return std::unexpected(parse_error("`jobs` is not an array"));
  std::size_t index = 0;
  for (const auto& job : doc["jobs"]) {
    if (!job.is_object()) return std::unexpected(parse_error("job " + std::to_string(index) + " is not an object"));
    if (!job.contains("id")) return std::unexpected(parse_error("job " + std::to_string(index) + ": missing field `id`"));
    if (!job["id"].is_string()) {
      return std::unexpected(parse_error("job " + std::to_string(index) + ": `id` is not a text"));
    }
    ++index;
  }
  return JobsFile{std::move(doc)};
}

std::string serialize_jobs_file(const JobsFile& file) {
  return file.doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<JobsFile, std::string> load_jobs_file() {
  auto& fs = platform::real_file_system();
  const std::string path = jobs_file_path();
  if (!fs.exists(path)) return empty_jobs_file();
  auto text = fs.read(path);
  if (!text) return std::unexpected(text.error().text);
  return parse_jobs_file(*text);
}

std::expected<void, std::string> edit_jobs_file(
    const std::function<std::expected<void, std::string>(JobsFile&)>& change) {
  const std::string path = jobs_file_path();
  auto guard = lock_file(path);
  if (auto held = guard.held(); !held) return std::unexpected(held.error().text);
  auto file = load_jobs_file();
  if (!file) return std::unexpected(file.error());
  if (auto changed = change(*file); !changed) return changed;
  platform::ReplaceOptions options;
  options.new_file_mode = 0600;  // as OpenClaw keeps it, also when the file was wider before
  options.force_mode = true;
  if (auto written = platform::real_file_system().write_file_with_parents(path, serialize_jobs_file(*file), options); !written) {
    return std::unexpected(written.error().text);
  }
  return {};
}

Json* find_job(JobsFile& file, std::string_view id) {
  for (auto& job : file.jobs()) {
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
  if (kind == "cron" && text_member(*schedule, "expr")) return ScheduleKind::cron;
  if (kind == "every" && unsigned_member(*schedule, "everyMs")) return ScheduleKind::every;
  if (kind == "at" && schedule_at(job)) return ScheduleKind::at;
  if (kind == "interval" && unsigned_member(*schedule, "intervalMs")) return ScheduleKind::interval;
  return ScheduleKind::unknown;
}

PayloadKind payload_kind(const Json& job) {
  const std::string kind = payload_kind_name(job);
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
    if (auto text = text_member(*payload, "text")) return text;
    return text_member(*payload, "event");
  }
  return std::nullopt;
}

std::optional<std::string> schedule_at(const Json& job) {
  const Json* schedule = find_member(job, "schedule");
  if (schedule == nullptr) return std::nullopt;
  if (auto at = text_member(*schedule, "at")) return at;
  return text_member(*schedule, "time");
}

}  // namespace tarnwick::tasks
