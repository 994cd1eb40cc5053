#pragma once
// The records of a job that Tarnwick makes itself (a new task, a changed
// schedule or payload), written in OpenClaw's own spelling. Jobs read from
// jobs.json stay JSON data (jobs_file.h), so that members these records do not
// name are kept as stored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/json.h"

namespace tarnwick::tasks {

// When a job runs: a cron expression in a zone, a fixed interval from an
// anchor, or once at a time (ISO text in UTC, OpenClaw's `at`).
struct CronSchedule {
  struct Cron {
    std::string expr;
    std::optional<std::string> tz;
  };
  struct Every {
    std::int64_t every_ms = 0;
    std::optional<std::int64_t> anchor_ms;
  };
  struct At {
    std::string at;
  };
  std::variant<Cron, Every, At> when;

  std::string_view kind() const;  // "cron", "every", "at"
  Json to_json() const;
};

// What a job does when it runs: an agent turn with a message, or a system
// event's text (OpenClaw's `text`).
struct CronPayload {
  struct AgentTurn {
    std::string message;
    std::optional<std::string> agent_id;
  };
  struct SystemEvent {
    std::string text;
  };
  std::variant<AgentTurn, SystemEvent> what;

  bool is_system_event() const { return std::holds_alternative<SystemEvent>(what); }
  Json to_json() const;
};

// One job as OpenClaw's `cron add` stores it. The untyped members (`delivery`,
// `state`) are OpenClaw's own records, carried as they are.
struct JobItem {
  std::string id;
  std::optional<std::string> name, description, agent_id;
  bool enabled = true;
  std::optional<std::int64_t> created_at_ms, updated_at_ms;
  CronSchedule schedule;
  std::optional<std::string> session_target, wake_mode;
  CronPayload payload;
  std::optional<Json> delivery, state;
  std::optional<bool> delete_after_run;

  Json to_json() const;
};

}  // namespace tarnwick::tasks
