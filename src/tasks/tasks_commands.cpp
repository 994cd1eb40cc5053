// The scheduled-task commands. Reads come from OpenClaw's files. A change goes
// through OpenClaw's cron commands while the gateway answers (it owns the jobs
// in memory then), and into jobs.json under its lock while it is down.
#include "config/channels.h"
#include "dispatch/args.h"
#include "dispatch/registration.h"
#include "platform/clock.h"
#include "shell/file_lock.h"
#include "tasks/cron_cli.h"
#include "tasks/jobs_file.h"
#include "tasks/run_logs.h"
#include "tasks/task_edit.h"
#include "tasks/task_view.h"
#include "util/log.h"
#include "util/utc_time.h"

namespace tarnwick {
namespace {

using namespace tasks;

constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
constexpr std::string_view k_not_found = "Task not found";

std::uint32_t run_count(const std::string& id) {
  const auto path = run_log_path(runs_dir_path(), id);
  return path ? count_runs(*path).total : 0;
}

Json task_of(const Json& job) { return job_to_task(job, run_count(job.at("id").get<std::string>())); }

// The job as stored now (a read is always safe, whoever owns the file).
std::expected<Json, std::string> stored_job(const std::string& id) {
  auto guard = lock_file(jobs_file_path());
  TW_TRY(file, load_jobs_file());
  const Json* job = find_job(file, id);
  if (job == nullptr) return std::unexpected(std::string(k_not_found));
  return *job;
}

// Whether new agent turns announce their result: only with a messaging
// channel to announce to. An unreadable configuration has none.
bool announce_runs() {
  const auto config = config::load_openclaw_config();
  return config && config::has_delivery_channel(*config);
}

// Where a change goes; an error while the gateway is neither up nor down.
std::expected<GatewayState, std::string> change_route() {
  const GatewayState state = gateway_state();
  if (state == GatewayState::not_answering) return std::unexpected(std::string(k_gateway_not_answering));
  return state;
}

// A job answered by an OpenClaw cron command, as a task.
Reply task_from_cli(const std::vector<std::string>& args) {
  TW_TRY(job, run_cron_command(args));
  if (!job.contains("id") || !job["id"].is_string()) return std::unexpected("OpenClaw answered no job: " + job.dump());
  return task_of(job);
}

// Changes one job in the file; answers it as saved.
Reply edit_stored_job(const std::string& id, const std::function<void(Json&)>& change) {
  Json saved;
  auto edited = edit_jobs_file([&](JobsFile& file) -> std::expected<void, std::string> {
    Json* job = find_job(file, id);
    if (job == nullptr) return std::unexpected(std::string(k_not_found));
    change(*job);
    saved = *job;
    return {};
  });
  if (!edited) return std::unexpected(edited.error());
  return task_of(saved);
}

Reply append_stored_job(Json job) {
  auto edited = edit_jobs_file([&](JobsFile& file) -> std::expected<void, std::string> {
    file.jobs().push_back(job);
    return {};
  });
  if (!edited) return std::unexpected(edited.error());
  return task_of(job);
}

Reply get_scheduled_tasks(const Call&) {
  k_log.info("[ScheduledTasks] Loading tasks from config...");
  JobsFile file;
  {
    auto guard = lock_file(jobs_file_path());
    TW_TRY(loaded, load_jobs_file());
    file = std::move(loaded);
  }
  Json out = Json::array();
  for (const auto& job : file.jobs()) out.push_back(task_of(job));
  return out;
}

Reply create_scheduled_task(const Call& call) {
  TW_TRY(input, arg<Json>(call, "input"));
  auto decoded = decode_create_input(input);
  if (!decoded) return std::unexpected(invalid_args_text("input", call.name, decoded.error()));
  k_log.info("[ScheduledTasks] Creating task: {}", decoded->name.value_or(""));
  decoded->announce = announce_runs();
  const std::string zone = platform::local_time_zone_name();
  TW_TRY(route, change_route());
  if (route == GatewayState::answering) return task_from_cli(cli_add_args(*decoded, zone));
  TW_TRY(id, new_job_id());
  return append_stored_job(new_job(*decoded, id, now_ms(), zone));
}

Reply update_scheduled_task(const Call& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  TW_TRY(input, arg<TaskInput>(call, "input"));
  k_log.info("[ScheduledTasks] Updating task: {}", id);
  TW_TRY(job, stored_job(id));
  const TaskChange change = change_for_update(job, input, platform::local_time_zone_name());
  if (change.empty()) return task_of(job);
  TW_TRY(route, change_route());
  if (route == GatewayState::answering) return task_from_cli(cli_edit_args(id, change));
  return edit_stored_job(id, [&](Json& j) { apply_change(j, change, now_ms()); });
}

Reply set_enabled(const Call& call, bool enabled) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  TW_TRY(job, stored_job(id));
  TW_TRY(route, change_route());
  if (route == GatewayState::answering) return task_from_cli({"cron", enabled ? "enable" : "disable", id});
  TaskChange change;
  change.enabled = enabled;
  return edit_stored_job(id, [&](Json& j) { apply_change(j, change, now_ms()); });
}

Reply duplicate_scheduled_task(const Call& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Duplicating task: {}", id);
  TW_TRY(job, stored_job(id));
  TW_TRY(route, change_route());
  if (route == GatewayState::answering) {
    // `cron add` has no flag for every member a job may hold; the gateway's
    // cron.add takes the whole job.
    return task_from_cli({"gateway", "call", "cron.add", "--json", "--params", cli_duplicate_params(job, copy_name(job)).dump()});
  }
  TW_TRY(new_id, new_job_id());
  return append_stored_job(duplicate_job(job, new_id, now_ms()));
}

Reply delete_scheduled_task(const Call& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Deleting task: {}", id);
  TW_TRY(job, stored_job(id));
  TW_TRY(route, change_route());
  if (route == GatewayState::answering) {
    TW_TRY(answer, run_cron_command({"cron", "rm", id}));
    if (answer.value("removed", false) != true) return std::unexpected("OpenClaw did not remove the task: " + answer.dump());
    return Json(nullptr);
  }
  auto edited = edit_jobs_file([&](JobsFile& file) -> std::expected<void, std::string> {
    auto& jobs = file.jobs();
    const auto before = jobs.size();
    for (auto it = jobs.begin(); it != jobs.end();) {
      it = it->at("id") == id ? jobs.erase(it) : it + 1;
    }
    if (jobs.size() == before) return std::unexpected(std::string(k_not_found));
    return {};
  });
  if (!edited) return std::unexpected(edited.error());
  return Json(nullptr);
}

Reply trigger_scheduled_task(const Call& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Triggering task: {}", id);
  if (!gateway_answers()) {
    const std::string error = "The gateway is not running: a task runs now only through the running gateway";
    k_log.error("[ScheduledTasks] Trigger error: {}", error);
    return std::unexpected(error);
  }
  auto answer = run_cron_command({"cron", "run", id});
  if (answer) k_log.info("[ScheduledTasks] Trigger output: {}", answer->dump());
  auto run = answer ? trigger_answer(*answer, id, rfc3339_utc(std::chrono::system_clock::now()))
                    : std::expected<Json, std::string>(std::unexpected(answer.error()));
  if (!run) k_log.error("[ScheduledTasks] Trigger error: {}", run.error());
  return run;
}

Reply get_task_executions(const Call& call) {
  TW_TRY(query, arg<Json>(call, "query"));
  Json out = Json::array();
  for (auto& run : recent_executions(runs_dir_path(), decode_run_query(query))) out.push_back(std::move(run));
  return out;
}

Reply get_task_stats(const Call&) {
  JobsFile file;
  {
    auto guard = lock_file(jobs_file_path());
    TW_TRY(loaded, load_jobs_file());
    file = std::move(loaded);
  }
  std::uint32_t active = 0, running = 0, errors = 0;
  RunCounts runs;
  for (const auto& job : file.jobs()) {
    const Json task = job_to_task(job, 0);
    if (task["enabled"] == true) ++active;
    if (task["status"] == "running") ++running;
    if (task["status"] == "error") ++errors;
  }
  // Every run the history can show, also those of jobs deleted since.
  for (const auto& log : run_log_files(runs_dir_path())) runs += count_runs(log);
  const std::uint32_t judged = runs.ok + runs.error;
  return Json{{"total", static_cast<std::uint32_t>(file.jobs().size())},
              {"active", active},
              {"running", running},
              {"errors", errors},
              {"totalRuns", runs.total},
              {"successRate", judged == 0 ? 100.0 : 100.0 * runs.ok / judged}};
}

Reply get_task_next_run(const Call& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  auto job = stored_job(id);
  if (!job) return Json(nullptr);
  return job_to_task(*job, 0)["nextRun"];
}

// Commands whose work OpenClaw offers no way to do.
Reply not_available(const Call& call, std::string_view what) {
  k_log.info("[ScheduledTasks] {}: not available", call.name);
  return std::unexpected(std::string(what));
}

}  // namespace

void register_tasks_commands(CommandTable& table) {
  auto area = table.area("tasks");
  area.add("get_scheduled_tasks", &get_scheduled_tasks);
  area.add("create_scheduled_task", &create_scheduled_task);
  area.add("update_scheduled_task", &update_scheduled_task);
  area.add("enable_scheduled_task", [](const Call& c) { return set_enabled(c, true); });
  area.add("disable_scheduled_task", [](const Call& c) { return set_enabled(c, false); });
  area.add("duplicate_scheduled_task", &duplicate_scheduled_task);
  area.add("delete_scheduled_task", &delete_scheduled_task);
  area.add("trigger_scheduled_task", &trigger_scheduled_task);
  area.add("get_task_executions", &get_task_executions);
  area.add("get_task_stats", &get_task_stats);
  area.add("get_task_next_run", &get_task_next_run);
  area.add("stop_running_task", [](const Call& c) -> Reply {
    TW_TRY(id, arg<std::string>(c, "taskId"));
    return not_available(c, "Stopping a running task is not available: OpenClaw lets a run finish on its own");
  });
  area.add("validate_cron_expression", [](const Call& c) -> Reply {
    TW_TRY(expression, arg<std::string>(c, "expression"));
    return not_available(c, "Checking a cron expression is not available: OpenClaw checks it when the task is saved");
  });
  area.add("export_scheduled_tasks", [](const Call& c) -> Reply {
    TW_TRY(ids, optional_arg<std::vector<std::string>>(c, "taskIds"));
    return not_available(c, "Exporting tasks is not available");
  });
  area.add("import_scheduled_tasks", [](const Call& c) -> Reply {
    TW_TRY(config, arg<std::string>(c, "config"));
    return not_available(c, "Importing tasks is not available");
  });
}

}  // namespace tarnwick
