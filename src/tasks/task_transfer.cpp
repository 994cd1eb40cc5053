#include "tasks/task_transfer.h"

#include <fmt/format.h>

#include "tasks/schedule_text.h"

namespace tarnwick::tasks {
namespace {

// What is wrong with one job, or nothing.
std::string job_fault(const Json& job) {
  const auto name = text_member(job, "name");
  if (!name || name->empty()) return "it has no name";
  const auto schedule = job.find("schedule");
  if (schedule == job.end() || !schedule->is_object()) return "it has no schedule";
  switch (schedule_kind(job)) {
    case ScheduleKind::cron: {
      const auto expr = text_member(*schedule, "expr");
      if (!expr) return "its cron schedule has no expression";
      auto parsed = parse_schedule_text(*expr, "", 0, &machine_zone_offset);
      if (!parsed || (*parsed)["kind"] != "cron") return "its cron expression \"" + *expr + "\" is not valid";
      break;
    }
    case ScheduleKind::every: {
      const auto every = unsigned_member(*schedule, "everyMs");
      if (!every || *every == 0) return "its interval (everyMs) is not a positive whole number";
      break;
    }
    case ScheduleKind::at:
      if (!schedule_at(job)) return "its one-time schedule has no time";
      break;
    case ScheduleKind::interval:
    case ScheduleKind::unknown: return "its schedule kind \"" + schedule_kind_name(job) + "\" is not one OpenClaw runs";
  }
  const auto payload = job.find("payload");
  if (payload == job.end() || !payload->is_object()) return "it has no payload";
  const std::string kind = payload_kind_name(job);
  if (kind != "agentTurn" && kind != "systemEvent") return "its payload kind \"" + kind + "\" is unknown";
  const auto text = payload_text(job);
  if (!text || text->empty()) return "its payload has no text";
  return {};
}

}  // namespace

std::expected<std::string, std::string> export_jobs(const JobsFile& file, const std::vector<std::string>& ids) {
  JobsFile out = empty_jobs_file();
  if (ids.empty()) {
    out.jobs() = file.jobs();
  } else {
    for (const auto& id : ids) {
      const Json* job = find_job(file, id);
      if (job == nullptr) return std::unexpected("Task not found: " + id);
      out.jobs().push_back(*job);
    }
  }
  return serialize_jobs_file(out);
}

std::expected<std::vector<Json>, std::string> jobs_to_import(std::string_view text) {
  auto file = parse_jobs_file(text);
  if (!file) return std::unexpected("Not a tasks file: " + file.error());
  std::vector<Json> jobs;
  for (const auto& job : file->jobs()) {
    const std::string label = text_member(job, "name").value_or(job.at("id").get<std::string>());
    if (const std::string fault = job_fault(job); !fault.empty()) {
      return std::unexpected(fmt::format("The task \"{}\" cannot be imported: {}", label, fault));
    }
    Json copy = job;
    copy["state"] = Json::object();
    jobs.push_back(std::move(copy));
  }
  if (jobs.empty()) return std::unexpected(std::string("The file holds no tasks"));
  return jobs;
}

}  // namespace tarnwick::tasks
