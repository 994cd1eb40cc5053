/*
 * Turns a task form into job changes, one set for each of the three ways a job can be stored.
 * `TaskInput` is decoded from the form. `change_for_update` compares it with the stored job JSON
 * and keeps only the fields that differ, as a `TaskChange`. That change is then applied directly
 * to the stored JSON (`apply_change`), written as `openclaw cron edit` arguments
 * (`cli_edit_args`), or sent as a gateway patch (`cron_patch`). New jobs and copies follow the
 * same split: `new_job`/`cli_add_args` and `duplicate_job`/`cron_add_params`. Schedule text is
 * turned into a schedule again at each use, against the time of that call.
 */
#include "tasks/task_edit.h"

#include "dispatch/args.h"
#include "platform/random.h"
#include "tasks/jobs_file.h"
#include "tasks/schedule_text.h"
#include "tasks/task_view.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {

using dispatch::optional_field;

namespace {

// Only the exact kind "systemEvent" selects a system event; an absent or any other kind means an
// agent turn.
bool is_system_event(const std::optional<std::string>& kind) { return kind && *kind == "systemEvent"; }

// The session OpenClaw requires for a payload: a system event runs in the main
// session, an agent turn in an isolated one.
const char* session_for(const CronPayload& payload) { return payload.is_system_event() ? "main" : "isolated"; }

// A missing command becomes an empty text; the payload kind decides which variant holds it.
CronPayload payload_of(const TaskInput& input) {
  std::string text = input.command.value_or("");
  if (is_system_event(input.payload_kind)) return CronPayload{CronPayload::SystemEvent{std::move(text)}};
  return CronPayload{CronPayload::AgentTurn{std::move(text), std::nullopt}};
}

// The payload a change sets, when it sets one.
std::optional<CronPayload> changed_payload(const TaskChange& change) {
  // When both are set, the system event wins; `change_for_update` sets at most one of them.
  if (change.event_text) return CronPayload{CronPayload::SystemEvent{*change.event_text}};
  if (change.message) return CronPayload{CronPayload::AgentTurn{*change.message, std::nullopt}};
  return std::nullopt;
}

// An option and its value as one argument ("--name=<text>"): OpenClaw's
// parser then never reads a value that starts with "-" as an option of its own.
std::string option(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

}  // namespace

// Each `TW_TRY` returns the first field's decoding error at once; `announce` is not read from the
// record and stays false.
std::expected<TaskInput, std::string> TaskInput::decode_record(const Json& v) {
  TaskInput in;
  TW_TRY(name, optional_field<std::string>(v, "name"));
  TW_TRY(command, optional_field<std::string>(v, "command"));
  TW_TRY(schedule, optional_field<std::string>(v, "schedule"));
  TW_TRY(enabled, optional_field<bool>(v, "enabled"));
  TW_TRY(description, optional_field<std::string>(v, "description"));
  TW_TRY(kind, optional_field<std::string>(v, "payloadKind"));
  in.name = std::move(name);
  in.command = std::move(command);
  in.schedule = std::move(schedule);
  in.enabled = enabled;
  in.description = std::move(description);
  in.payload_kind = std::move(kind);
  return in;
}

std::expected<TaskInput, std::string> decode_create_input(const Json& v) {
  TW_TRY(in, TaskInput::decode_record(v));
  // Missing fields are checked in the order name, command, schedule, and only the first missing
  // one is reported.
  for (const auto& [key, value] : {std::pair{"name", &in.name}, {"command", &in.command}, {"schedule", &in.schedule}}) {
    if (!value->has_value()) return std::unexpected("missing field `" + std::string(key) + "`");
  }
  return in;
}

TaskChange change_for_update(const Json& job, const TaskInput& input, std::string_view machine_zone) {
  TaskChange change;
  if (input.name && input.name != text_member(job, "name")) change.name = input.name;
  // A job with no description counts as "", so an empty description sent for it changes nothing.
  if (input.description && input.description != text_member(job, "description").value_or("")) {
    change.description = input.description;
  }
  // Any text that differs from the shown schedule is stored whole, as cron text in the machine's
  // zone; this is also the only place that sets `zone`.
  if (input.schedule && *input.schedule != schedule_text(job)) {
    change.cron_expr = input.schedule;
    change.zone = std::string(machine_zone);
  }
  if (input.command) {
    const PayloadKind stored = payload_kind(job);
    // The kind given in the form wins; without one, the stored kind is kept. Example: a stored
    // agent turn "hi" with command "hi" and kind systemEvent is not the same kind, so `event_text`
    // becomes "hi".
    const bool want_event =
        input.payload_kind ? is_system_event(input.payload_kind) : stored == PayloadKind::system_event;
    const bool same_kind = want_event ? stored == PayloadKind::system_event : stored == PayloadKind::agent_turn;
    if (!same_kind || *input.command != payload_text(job)) {
      (want_event ? change.event_text : change.message) = input.command;
    }
  }
  if (input.enabled) {
    const auto it = job.find("enabled");
    // A missing or non-boolean "enabled" counts as enabled, so sending true for such a job changes
    // nothing.
    const bool stored = it == job.end() || !it->is_boolean() || it->get<bool>();
    if (*input.enabled != stored) change.enabled = input.enabled;
  }
  return change;
}

void apply_change(Json& job, const TaskChange& change, std::int64_t now_ms) {
  if (change.name) job["name"] = *change.name;
  if (change.description) job["description"] = *change.description;
  // The schedule is built at `now_ms`, so an "every" anchor or "at +20m" counts from the time of
  // applying, not from the time of the form.
  if (change.cron_expr) job["schedule"] = schedule_for_text(*change.cron_expr, change.zone, now_ms).to_json();
  if (auto payload = changed_payload(change)) {
    Json& stored = job["payload"];
    // Of a payload of the same kind only the text changes; its other members stay.
    const std::string kind = payload->is_system_event() ? "systemEvent" : "agentTurn";
    // A payload that is missing, not an object or of the other kind is replaced whole, and its
    // session target is switched to match.
    if (!stored.is_object() || stored.value("kind", "") != kind) {
      stored = payload->to_json();
      job["sessionTarget"] = session_for(*payload);
    } else if (const auto* event = std::get_if<CronPayload::SystemEvent>(&payload->what)) {
      // For a system event of the same kind, the text is written to "text" and any "event" member
      // is removed.
      stored.erase("event");
      stored["text"] = event->text;
    } else {
      stored["message"] = std::get<CronPayload::AgentTurn>(payload->what).message;
    }
  }
  if (change.enabled) job["enabled"] = *change.enabled;
  // Set even for an empty change.
  job["updatedAtMs"] = now_ms;
}

JobItem new_job(const TaskInput& input, std::string id, std::int64_t now_ms, std::string_view zone) {
  JobItem job;
  job.id = std::move(id);
  job.name = input.name.value_or("");
  if (input.description && !input.description->empty()) job.description = *input.description;
  job.enabled = input.enabled.value_or(true);
  job.created_at_ms = now_ms;
  job.updated_at_ms = now_ms;
  job.schedule = schedule_for_text(input.schedule.value_or(""), zone, now_ms);
  // One-time jobs are marked to be removed after their run.
  if (job.schedule.kind() == "at") job.delete_after_run = true;  // as `cron add --at` has it
  job.payload = payload_of(input);
  job.session_target = session_for(job.payload);
  job.wake_mode = "now";
  // Only agent turns get a `delivery`; system events have none.
  if (!job.payload.is_system_event()) job.delivery = agent_turn_delivery(input.announce);
  job.state = Json::object();
  return job;
}

Json agent_turn_delivery(bool announce) {
  // Without announcing, mode "none" matches what `--no-deliver` stores in `cli_add_args`.
  Json delivery = {{"mode", announce ? "announce" : "none"}, {"channel", "last"}};
  // A run whose turn succeeded stays a success when its result cannot be delivered.
  if (announce) delivery["bestEffort"] = true;
  return delivery;
}

std::string copy_name(const Json& job) {
  // A job without a name takes its id as the base of the copy's name.
  return text_member(job, "name").value_or(job.at("id").get<std::string>()) + " (副本)";
}

// Schedule, payload, enabled state and every other member are copied unchanged.
Json duplicate_job(const Json& job, std::string id, std::int64_t now_ms) {
  Json copy = job;
  copy["id"] = std::move(id);
  copy["name"] = copy_name(job);
  copy["createdAtMs"] = now_ms;
  copy["updatedAtMs"] = now_ms;
  copy["state"] = Json::object();
  return copy;
}

std::expected<std::string, std::string> new_job_id() {
  auto id = platform::random_uuid();
  if (!id) return std::unexpected(id.error().text);
  return *id;
}

std::vector<std::string> cli_add_args(const TaskInput& input, std::string_view zone) {
  std::vector<std::string> args = {"cron", "add", "--json", option("name", input.name.value_or(""))};
  // Uses the current clock time, not a passed time, for "every" anchors and relative "at" times.
  const auto when = schedule_cli_args(schedule_for_text(input.schedule.value_or(""), zone, now_ms()));
  args.insert(args.end(), when.begin(), when.end());
  if (is_system_event(input.payload_kind)) {
    args.insert(args.end(), {option("system-event", input.command.value_or("")), "--session=main"});
  } else {
    args.push_back(option("message", input.command.value_or("")));
    // Matches the `delivery` that `agent_turn_delivery` builds for the same `announce` value.
    if (input.announce) {
      args.insert(args.end(), {"--announce", "--best-effort-deliver"});
    } else {
      args.push_back("--no-deliver");
    }
  }
  if (input.description && !input.description->empty()) args.push_back(option("description", *input.description));
  // Only an explicit false adds the option; an absent value means enabled, as `new_job` has it.
  if (input.enabled == false) args.push_back("--disabled");
  return args;
}

std::vector<std::string> cli_edit_args(const std::string& id, const TaskChange& change) {
  std::vector<std::string> args = {"cron", "edit"};
  if (change.name) args.push_back(option("name", *change.name));
  if (change.description) args.push_back(option("description", *change.description));
  if (change.cron_expr) {
    const auto when = schedule_cli_args(schedule_for_text(*change.cron_expr, change.zone, now_ms()));
    args.insert(args.end(), when.begin(), when.end());
  }
  // The session options match `session_for`, since the payload kind may be changing.
  if (change.message) args.insert(args.end(), {option("message", *change.message), "--session=isolated"});
  if (change.event_text) args.insert(args.end(), {option("system-event", *change.event_text), "--session=main"});
  if (change.enabled) args.push_back(*change.enabled ? "--enable" : "--disable");
  return cli_job_args(std::move(args), id);
}

std::vector<std::string> cli_job_args(std::vector<std::string> command, const std::string& id) {
  // Everything after "--" is read as an argument, so an id that starts with "-" is not read as an
  // option.
  command.insert(command.end(), {"--", id});
  return command;
}

Json cli_duplicate_params(const Json& job, const std::string& name) {
  Json params = cron_add_params(job);
  params["name"] = name;
  return params;
}

Json cron_add_params(const Json& job) {
  Json params = job;
  // Only these four keys are removed; schedule, payload, delivery and every other member are kept.
  for (const char* key : {"id", "createdAtMs", "updatedAtMs", "state"}) params.erase(key);
  return params;
}

Json cron_patch(const TaskChange& change) {
  Json patch = Json::object();
  if (change.name) patch["name"] = *change.name;
  if (change.description) patch["description"] = *change.description;
  if (change.cron_expr) patch["schedule"] = schedule_for_text(*change.cron_expr, change.zone, now_ms()).to_json();
  if (auto payload = changed_payload(change)) {
    // The patch replaces the whole payload, while `apply_change` keeps the other members of a
    // payload of the same kind.
    patch["payload"] = payload->to_json();
    patch["sessionTarget"] = session_for(*payload);
  }
  if (change.enabled) patch["enabled"] = *change.enabled;
  return patch;
}

}  // namespace tarnwick::tasks
