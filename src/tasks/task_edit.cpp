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

bool is_system_event(const std::optional<std::string>& kind) { return kind && *kind == "systemEvent"; }

}  // namespace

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
  for (const auto& [key, value] : {std::pair{"name", &in.name}, {"command", &in.command}, {"schedule", &in.schedule}}) {
    if (!value->has_value()) return std::unexpected("missing field `" + std::string(key) + "`");
  }
  return in;
}

TaskChange change_for_update(const Json& job, const TaskInput& input, std::string_view machine_zone) {
  TaskChange change;
  if (input.name && input.name != text_member(job, "name")) change.name = input.name;
  if (input.description && input.description != text_member(job, "description").value_or("")) {
    change.description = input.description;
  }
  if (input.schedule && *input.schedule != schedule_text(job)) {
    change.cron_expr = input.schedule;
    change.zone = std::string(machine_zone);
  }
  if (input.command) {
    const PayloadKind stored = payload_kind(job);
    const bool want_event =
        input.payload_kind ? is_system_event(input.payload_kind) : stored == PayloadKind::system_event;
    const bool same_kind = want_event ? stored == PayloadKind::system_event : stored == PayloadKind::agent_turn;
    if (!same_kind || *input.command != payload_text(job)) {
      (want_event ? change.event_text : change.message) = input.command;
    }
  }
  if (input.enabled) {
    const auto it = job.find("enabled");
    const bool stored = it == job.end() || !it->is_boolean() || it->get<bool>();
    if (*input.enabled != stored) change.enabled = input.enabled;
  }
  return change;
}

void apply_change(Json& job, const TaskChange& change, std::int64_t now_ms) {
  if (change.name) job["name"] = *change.name;
  if (change.description) job["description"] = *change.description;
  if (change.cron_expr) job["schedule"] = schedule_for_text(*change.cron_expr, change.zone, now_ms);
  if (change.message || change.event_text) {
    Json& payload = job["payload"];
    const bool event = change.event_text.has_value();
    const std::string kind = event ? "systemEvent" : "agentTurn";
    if (!payload.is_object() || payload.value("kind", "") != kind) {
      payload = Json{{"kind", kind}};
      job["sessionTarget"] = event ? "main" : "isolated";
    }
    if (event) {
      payload.erase("event");
      payload["text"] = *change.event_text;
    } else {
      payload["message"] = *change.message;
    }
  }
  if (change.enabled) job["enabled"] = *change.enabled;
  job["updatedAtMs"] = now_ms;
}

Json new_job(const TaskInput& input, std::string id, std::int64_t now_ms, std::string_view zone) {
  const bool event = is_system_event(input.payload_kind);
  Json job;
  job["id"] = std::move(id);
  job["name"] = input.name.value_or("");
  if (input.description && !input.description->empty()) job["description"] = *input.description;
  job["enabled"] = input.enabled.value_or(true);
  job["createdAtMs"] = now_ms;
  job["updatedAtMs"] = now_ms;
  job["schedule"] = schedule_for_text(input.schedule.value_or(""), zone, now_ms);
  if (job["schedule"]["kind"] == "at") job["deleteAfterRun"] = true;  // as `cron add --at` has it
  job["sessionTarget"] = event ? "main" : "isolated";
  job["wakeMode"] = "now";
  if (event) {
    job["payload"] = Json{{"kind", "systemEvent"}, {"text", input.command.value_or("")}};
  } else {
    job["payload"] = Json{{"kind", "agentTurn"}, {"message", input.command.value_or("")}};
    job["delivery"] = agent_turn_delivery(input.announce);
  }
  job["state"] = Json::object();
  return job;
}

Json agent_turn_delivery(bool announce) {
  return Json{{"mode", announce ? "announce" : "none"}, {"channel", "last"}};
}

std::string copy_name(const Json& job) {
  return text_member(job, "name").value_or(job.at("id").get<std::string>()) + " (副本)";
}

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
  std::vector<std::string> args = {"cron", "add", "--json", "--name", input.name.value_or("")};
  const auto when = schedule_cli_args(schedule_for_text(input.schedule.value_or(""), zone, now_ms()));
  args.insert(args.end(), when.begin(), when.end());
  if (is_system_event(input.payload_kind)) {
    args.insert(args.end(), {"--system-event", input.command.value_or(""), "--session", "main"});
  } else {
    args.insert(args.end(), {"--message", input.command.value_or("")});
    if (!input.announce) args.push_back("--no-deliver");
  }
  if (input.description && !input.description->empty()) args.insert(args.end(), {"--description", *input.description});
  if (input.enabled == false) args.push_back("--disabled");
  return args;
}

std::vector<std::string> cli_edit_args(const std::string& id, const TaskChange& change) {
  std::vector<std::string> args = {"cron", "edit", id};
  if (change.name) args.insert(args.end(), {"--name", *change.name});
  if (change.description) args.insert(args.end(), {"--description", *change.description});
  if (change.cron_expr) {
    const auto when = schedule_cli_args(schedule_for_text(*change.cron_expr, change.zone, now_ms()));
    args.insert(args.end(), when.begin(), when.end());
  }
  if (change.message) args.insert(args.end(), {"--message", *change.message, "--session", "isolated"});
  if (change.event_text) args.insert(args.end(), {"--system-event", *change.event_text, "--session", "main"});
  if (change.enabled) args.push_back(*change.enabled ? "--enable" : "--disable");
  return args;
}

Json cli_duplicate_params(const Json& job, const std::string& name) {
  Json params = cron_add_params(job);
  params["name"] = name;
  return params;
}

Json cron_add_params(const Json& job) {
  Json params = job;
  for (const char* key : {"id", "createdAtMs", "updatedAtMs", "state"}) params.erase(key);
  return params;
}

Json cron_patch(const TaskChange& change) {
  Json patch = Json::object();
  if (change.name) patch["name"] = *change.name;
  if (change.description) patch["description"] = *change.description;
  if (change.cron_expr) patch["schedule"] = Json{{"kind", "cron"}, {"expr", *change.cron_expr}, {"tz", change.zone}};
  if (change.message) {
    patch["payload"] = Json{{"kind", "agentTurn"}, {"message", *change.message}};
    patch["sessionTarget"] = "isolated";
  }
  if (change.event_text) {
    patch["payload"] = Json{{"kind", "systemEvent"}, {"text", *change.event_text}};
    patch["sessionTarget"] = "main";
  }
  if (change.enabled) patch["enabled"] = *change.enabled;
  return patch;
}

}  // namespace tarnwick::tasks
