/*
 * Builds the task object the page shows from one stored job. job_to_task gathers schedule_text,
 * command_text, task_status and the time helpers into one object. Members that are missing or have
 * the wrong type fall back instead of failing: object_member hands back a shared empty object, a
 * bad time becomes null, and a bad creation or update time becomes the current time.
 */
#include "tasks/task_view.h"

#include "tasks/jobs_file.h"
#include "util/saturating.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

// Returns a reference to one static empty object for a missing or non-object member, so callers
// can look into it without copying; a state of [1] thus reads as empty and the status as "idle".
const Json& object_member(const Json& job, const char* key) {
  static const Json k_none = Json::object();
  const auto it = job.find(key);
  return it != job.end() && it->is_object() ? *it : k_none;
}

// Null when the member is missing, negative or fractional (unsigned_member finds no value), or
// when shown_time_from_ms cannot show it as a time.
Json time_or_null(const Json& object, std::string_view key) {
  const auto ms = unsigned_member(object, key);
  if (!ms) return nullptr;
  auto text = shown_time_from_ms(*ms);
  return text ? Json(*text) : Json(nullptr);
}

// For createdAt and updatedAt, which the page always gets as text: a missing or damaged time
// becomes the moment of the call, so it differs from one call to the next.
Json time_or_now(const Json& job, std::string_view key) {
  Json t = time_or_null(job, key);
  return t.is_null() ? Json(rfc3339_utc(std::chrono::system_clock::now())) : t;
}

}  // namespace

std::string schedule_text(const Json& job) {
  const Json& schedule = object_member(job, "schedule");
  switch (schedule_kind(job)) {
    case ScheduleKind::cron:
      return *text_member(schedule, "expr");
    case ScheduleKind::every:
      return "every " + std::to_string(*unsigned_member(schedule, "everyMs")) + "ms";
    case ScheduleKind::at:
      return "at " + *schedule_at(job);
    case ScheduleKind::interval:
      return "interval " + std::to_string(*unsigned_member(schedule, "intervalMs")) + "ms";
    case ScheduleKind::unknown:
      break;
  }
  // An unknown kind is shown by its raw name, or "(none)" when the job names none.
  const std::string kind = schedule_kind_name(job);
  return "unknown schedule kind " + (kind.empty() ? std::string("(none)") : kind);
}

std::string command_text(const Json& job) {
  switch (payload_kind(job)) {
    case PayloadKind::agent_turn: {
      const Json& payload = object_member(job, "payload");
      // The payload's own agentId wins over the job's, and "main" is used when neither has one.
      const std::string agent = text_member(payload, "agentId").value_or(text_member(job, "agentId").value_or("main"));
      return "[Agent: " + agent + "] " + *payload_text(job);
    }
    case PayloadKind::system_event:
      return "[Event] " + *payload_text(job);
    case PayloadKind::unknown:
      break;
  }
  const std::string kind = payload_kind_name(job);
  return "[unknown payload kind " + (kind.empty() ? std::string("(none)") : kind) + "]";
}

std::string task_status(const Json& job) {
  const Json& state = object_member(job, "state");
  // A run in progress outranks any last status.
  if (unsigned_member(state, "runningAtMs")) return "running";
  auto word = text_member(state, "lastRunStatus");
  // lastRunStatus is preferred; lastStatus is the other spelling read when it is absent.
  if (!word) word = text_member(state, "lastStatus");
  if (!word) return "idle";
  return *word == "ok" ? "success" : *word;
}

Json job_to_task(const Json& job, std::uint32_t run_count, std::optional<std::uint32_t> failed_runs) {
  const Json& state = object_member(job, "state");
  const std::string id = job.at("id").get<std::string>();
  const auto errors = unsigned_member(state, "consecutiveErrors").value_or(0);
  const auto message = payload_text(job);
  Json task;
  task["id"] = id;
  task["name"] = text_member(job, "name").value_or(id);
  task["command"] = command_text(job);
  task["schedule"] = schedule_text(job);
  const auto enabled = job.find("enabled");
  // Only a real boolean false disables: a missing or non-boolean member shows the job as enabled.
  task["enabled"] = enabled == job.end() || !enabled->is_boolean() || enabled->get<bool>();
  task["lastRun"] = time_or_null(state, "lastRunAtMs");
  task["nextRun"] = time_or_null(state, "nextRunAtMs");
  task["status"] = task_status(job);
  task["runCount"] = run_count;
  // The failures counted in the run log when given; otherwise consecutiveErrors clamped to 32
  // bits, so 4294967296 shows as 4294967295, and a negative value reads as 0.
  task["errorCount"] = failed_runs.value_or(saturating_u32(errors));
  task["consecutiveErrors"] = saturating_u32(errors);
  task["createdAt"] = time_or_now(job, "createdAtMs");
  task["updatedAt"] = time_or_now(job, "updatedAtMs");
  const auto description = text_member(job, "description");
  task["description"] = description ? Json(*description) : Json(nullptr);
  task["message"] = message ? Json(*message) : Json(nullptr);
  task["payloadKind"] = payload_kind_name(job);
  // Unlike schedule_text, an unknown kind is reported as "unknown" rather than by its raw name.
  task["scheduleKind"] = schedule_kind(job) == ScheduleKind::unknown ? "unknown" : schedule_kind_name(job);
  return task;
}

}  // namespace tarnwick::tasks
