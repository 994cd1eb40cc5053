#pragma once
// What the edit commands do to a job, as pure functions on the stored JSON,
// and the same changes as OpenClaw cron command lines for a running gateway.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/job_item.h"
#include "util/json.h"

namespace tarnwick::tasks {

// The form's values: `input` of create (name, command and schedule required)
// and of update (every key optional; null is absent).
struct TaskInput {
  std::optional<std::string> name, command, schedule, description;
  std::optional<bool> enabled;
  std::optional<std::string> payload_kind;  // "agentTurn" or "systemEvent"
  // Not a form value: whether a new agent turn announces its result, which
  // needs a messaging channel (without one every run would end in an error).
  bool announce = false;

  static std::expected<TaskInput, std::string> decode_record(const Json& v);  // update
};
std::expected<TaskInput, std::string> decode_create_input(const Json& v);

// The fields of a job that an update changes; everything else stays as stored.
struct TaskChange {
  std::optional<std::string> name, description;
  std::optional<std::string> cron_expr;  // a new schedule text (cron in `zone`, "every …" or "at …")
  std::string zone;
  std::optional<std::string> message;     // the agent turn's message (a system event becomes an agent turn)
  std::optional<std::string> event_text;  // the system event's text (an agent turn becomes a system event)
  std::optional<bool> enabled;

  bool empty() const { return !name && !description && !cron_expr && !message && !event_text && !enabled; }
};

// Compares the form's values with the job and keeps only those that differ: a
// schedule text equal to the job's shown schedule, or a command equal to its
// stored message of the same kind, changes nothing. A changed schedule is a
// cron expression in the machine's zone `machine_zone`.
TaskChange change_for_update(const Json& job, const TaskInput& input, std::string_view machine_zone);

// The change on the stored job; `updatedAtMs` becomes `now_ms`.
void apply_change(Json& job, const TaskChange& change, std::int64_t now_ms);

// A job as OpenClaw's own `cron add` makes it: a cron schedule in `zone`, an
// agent turn in an isolated session (announced to the last channel when
// `input.announce`, else delivered nowhere, as `--no-deliver` stores it), or a
// system event in the main session.
JobItem new_job(const TaskInput& input, std::string id, std::int64_t now_ms, std::string_view zone);

// A copy with a new id and name, new times and an empty run state; every other
// member as stored.
Json duplicate_job(const Json& job, std::string id, std::int64_t now_ms);

// A random (version 4) UUID, as OpenClaw gives its jobs.
std::expected<std::string, std::string> new_job_id();

// The `delivery` member of a new agent turn: announced (and a run that could
// not deliver its result still a success) or delivered nowhere.
Json agent_turn_delivery(bool announce);

// The OpenClaw command lines (after `openclaw`) for the running gateway. Every
// value of the user's text is joined to its option ("--name=<text>"), and a job
// id follows "--", so that none can be read as an option.
std::vector<std::string> cli_add_args(const TaskInput& input, std::string_view zone);
std::vector<std::string> cli_edit_args(const std::string& id, const TaskChange& change);
// `command` (such as {"cron", "rm"}) for the job `id`.
std::vector<std::string> cli_job_args(std::vector<std::string> command, const std::string& id);
// The parameters of the gateway's cron.add for a copy of `job`: the job
// without its id, times and run state.
Json cli_duplicate_params(const Json& job, const std::string& name);

// The same changes as the gateway's cron methods take them: cron.add's
// parameters for a job built here (`new_job`, `duplicate_job`: every member but
// its id, times and run state), and the patch of cron.update that does what
// `cli_edit_args` does.
Json cron_add_params(const Json& job);
Json cron_patch(const TaskChange& change);

// The name a copy gets: "<name> (副本)".
std::string copy_name(const Json& job);

}  // namespace tarnwick::tasks
