// The scheduled-task commands. Reads come from OpenClaw's files. A change goes
// through the gateway's cron methods while the gateway answers (it owns the
// jobs in memory then; its command line is the per-call fallback), and into
// jobs.json under its lock while it is down.
#include "tasks/tasks_commands.h"

#include <simdjson.h>

#include <fmt/format.h>

#include "chat/session_store.h"
#include "config/delivery_channel.h"
#include "config/document.h"
#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "home/export_target.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "tasks/cron_gateway.h"
#include "tasks/jobs_file.h"
#include "tasks/run_logs.h"
#include "tasks/schedule_text.h"
#include "tasks/task_edit.h"
#include "tasks/task_transfer.h"
#include "tasks/task_view.h"
#include "util/json_read.h"
#include "util/json_read_fast.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::invalid_args_text;
using dispatch::optional_arg;

namespace {

constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
constexpr std::string_view k_not_found = "Task not found";
// OpenClaw 2026.3.13 has no way to end a job's run early: it finishes or times out.
constexpr std::string_view k_stop_refused = "无法停止正在运行的任务：OpenClaw 会让任务的本次运行自行结束";

RunCounts runs_of(const std::string& id) {
  const auto path = run_log_path(runs_dir_path(), id);
  return path ? count_runs(*path) : RunCounts{};
}

Json task_of(const Json& job) {
  const RunCounts runs = runs_of(job.at("id").get<std::string>());
  return job_to_task(job, runs.total, runs.error);
}

// The job as stored now. Reads take no lock: every writer replaces the file
// whole by a rename, and a read must create nothing (not even a lock file).
std::expected<Json, std::string> stored_job(const std::string& id) {
  TW_TRY(file, load_jobs_file());
  const Json* job = find_job(file, id);
  if (job == nullptr) return std::unexpected(std::string(k_not_found));
  return *job;
}

// The entry of the session index under `key`, when the index holds one.
std::optional<Json> session_index_entry(const std::string& key) {
  auto text = platform::real_file_system().read(chat::session_index_path());
  if (!text) return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::element root, entry;
  if (!read_json_fast(parser, *text, root) || root[key].get(entry)) return std::nullopt;
  return try_parse_json<Json>(simdjson::minify(entry));
}

// Whether a new agent turn announces its result: only where a run has a
// target to deliver it to, as OpenClaw resolves the channel "last": a
// messaging channel, and the recipient the main session last answered. Else
// its result is delivered nowhere (`--no-deliver`): announcing it would fail
// every run ("Delivering to Telegram requires target <chatId>").
bool announce_runs() {
  const auto config = config::load_openclaw_config();
  if (!config || !config::has_delivery_channel(*config)) return false;
  const auto entry = session_index_entry(config::main_session_key(*config));
  return entry && config::has_last_delivery_target(*entry);
}

// A job the gateway answered (or its command line printed), as a task.
CommandReply task_answered(const Json& job) {
  if (!job.is_object() || !job.contains("id") || !job["id"].is_string()) {
    return std::unexpected("OpenClaw answered no job: " + cut_text(job.dump(), 2000));
  }
  return task_of(job);
}

// A change of one job: through the running gateway (its answer as a task), or,
// when nothing listens on the gateway's port, `in_file`.
AwaitedReply change_job(CronChange change, std::function<CommandReply()> in_file) {
  TW_CO_TRY(answer, co_await run_cron_change(std::move(change)));
  if (!answer) co_return in_file();
  co_return task_answered(*answer);
}

// The changes, each with its command line.
CronChange add_change(const Json& job, const TaskInput& input, std::string_view zone) {
  return {"cron.add", cron_add_params(job), cli_add_args(input, zone)};
}

// A copy of a stored job under `name`: the command line is the gateway's
// cron.add with the whole job, as `cron add` has no flag for every member a
// job may hold.
CronChange copy_change(const Json& job, const std::string& name) {
  Json params = cli_duplicate_params(job, name);
  std::vector<std::string> cli{"gateway", "call", "cron.add", "--json", "--params=" + params.dump()};
  return {"cron.add", std::move(params), std::move(cli)};
}

CronChange update_change(const std::string& id, const TaskChange& change) {
  return {"cron.update", Json{{"id", id}, {"patch", cron_patch(change)}}, cli_edit_args(id, change)};
}

CronChange enable_change(const std::string& id, const TaskChange& change, bool enabled) {
  return {"cron.update", Json{{"id", id}, {"patch", cron_patch(change)}},
          cli_job_args({"cron", enabled ? "enable" : "disable"}, id)};
}

CronChange remove_change(const std::string& id) {
  return {"cron.remove", Json{{"id", id}}, cli_job_args({"cron", "rm"}, id)};
}

// A run happens only in the running gateway: without one it is refused.
constexpr std::string_view k_run_needs_gateway =
    "The gateway is not running: a task runs now only through the running gateway";

CronChange run_change(const std::string& id) {
  return {"cron.run", Json{{"id", id}, {"mode", "force"}}, cli_job_args({"cron", "run"}, id),
          "the run is refused, as a task runs now only through the running gateway"};
}

// The one check of a typed schedule; nothing when it may be stored.
std::optional<std::string> schedule_fault(const std::string& text, std::string_view zone, std::int64_t now) {
  auto checked = checked_schedule(text, zone, now, &machine_zone_offset);
  if (checked) return std::nullopt;
  return schedule_refusal(checked.error());
}

// Changes one job in the file; answers it as saved.
CommandReply edit_stored_job(const std::string& id, const std::function<void(Json&)>& change) {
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

CommandReply append_stored_job(Json job) {
  auto edited = edit_jobs_file([&](JobsFile& file) -> std::expected<void, std::string> {
    file.jobs().push_back(job);
    return {};
  });
  if (!edited) return std::unexpected(edited.error());
  return task_of(job);
}

CommandReply get_scheduled_tasks(const CommandRequest&) {
  k_log.info("[ScheduledTasks] Loading tasks from config...");
  TW_TRY(file, load_jobs_file());
  Json out = Json::array();
  for (const auto& job : file.jobs()) out.push_back(task_of(job));
  return out;
}

// A change that the gateway may have to make is awaited: it holds no worker
// while it waits for the gateway, and where nothing listens it goes to the file.
AwaitedReply create_scheduled_task(CommandRequest call) {
  TW_CO_TRY(input, arg<Json>(call, "input"));
  auto decoded = decode_create_input(input);
  if (!decoded) co_return std::unexpected(invalid_args_text("input", call.name, decoded.error()));
  k_log.info("[ScheduledTasks] Creating task: {}", decoded->name.value_or(""));
  if (auto fault = name_fault("任务名称", decoded->name.value_or(""))) co_return std::unexpected(*fault);
  const std::string zone = platform::local_time_zone_name();
  const std::int64_t now = now_ms();
  if (auto fault = schedule_fault(decoded->schedule.value_or(""), zone, now)) co_return std::unexpected(*fault);
  decoded->announce = announce_runs();
  TW_CO_TRY(id, new_job_id());
  const Json job = new_job(*decoded, id, now, zone).to_json();
  CronChange add = add_change(job, *decoded, zone);
  co_return co_await change_job(std::move(add), [&] { return append_stored_job(job); });
}

AwaitedReply update_scheduled_task(CommandRequest call) {
  TW_CO_TRY(id, arg<std::string>(call, "taskId"));
  TW_CO_TRY(input, arg<TaskInput>(call, "input"));
  k_log.info("[ScheduledTasks] Updating task: {}", id);
  if (input.name) {
    if (auto fault = name_fault("任务名称", *input.name)) co_return std::unexpected(*fault);
  }
  TW_CO_TRY(job, stored_job(id));
  const TaskChange change = change_for_update(job, input, platform::local_time_zone_name());
  if (change.empty()) co_return task_of(job);
  if (change.cron_expr) {
    if (auto fault = schedule_fault(*change.cron_expr, change.zone, now_ms())) co_return std::unexpected(*fault);
  }
  CronChange update = update_change(id, change);
  co_return co_await change_job(
      std::move(update), [&] { return edit_stored_job(id, [&](Json& j) { apply_change(j, change, now_ms()); }); });
}

AwaitedReply set_enabled(CommandRequest call, bool enabled) {
  TW_CO_TRY(id, arg<std::string>(call, "taskId"));
  TW_CO_TRY(job, stored_job(id));
  TaskChange change;
  change.enabled = enabled;
  CronChange update = enable_change(id, change, enabled);
  co_return co_await change_job(
      std::move(update), [&] { return edit_stored_job(id, [&](Json& j) { apply_change(j, change, now_ms()); }); });
}

AwaitedReply duplicate_scheduled_task(CommandRequest call) {
  TW_CO_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Duplicating task: {}", id);
  TW_CO_TRY(job, stored_job(id));
  CronChange copy = copy_change(job, copy_name(job));
  co_return co_await change_job(std::move(copy), [&]() -> CommandReply {
    TW_TRY(new_id, new_job_id());
    return append_stored_job(duplicate_job(job, new_id, now_ms()));
  });
}

// The file's route of a deletion.
CommandReply delete_stored_job(const std::string& id) {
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

AwaitedReply delete_scheduled_task(CommandRequest call) {
  TW_CO_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Deleting task: {}", id);
  TW_CO_TRY(job, stored_job(id));
  CronChange remove = remove_change(id);
  TW_CO_TRY(answer, co_await run_cron_change(std::move(remove)));
  if (!answer) co_return delete_stored_job(id);
  if (answer->value("removed", false) != true)
    co_return std::unexpected("OpenClaw did not remove the task: " + answer->dump());
  co_return Json(nullptr);
}

AwaitedReply trigger_scheduled_task(CommandRequest call) {
  TW_CO_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Triggering task: {}", id);
  CronChange run_now = run_change(id);
  auto answer = co_await run_cron_change(std::move(run_now));
  std::expected<Json, std::string> run = std::unexpected(std::string());
  if (!answer) {
    run = std::unexpected(answer.error());
  } else if (!*answer) {
    run = std::unexpected(std::string(k_run_needs_gateway));
  } else {
    k_log.info("[ScheduledTasks] Trigger output: {}", (*answer)->dump());
    const std::int64_t started = now_ms();
    run = trigger_answer(**answer, id, started, rfc3339_utc(std::chrono::system_clock::now()));
  }
  if (!run) k_log.error("[ScheduledTasks] Trigger error: {}", run.error());
  co_return run;
}

CommandReply get_task_executions(const CommandRequest& call) {
  TW_TRY(query, arg<Json>(call, "query"));
  Json out = Json::array();
  for (auto& run : recent_executions(runs_dir_path(), decode_run_query(query))) out.push_back(std::move(run));
  return out;
}

CommandReply get_task_stats(const CommandRequest&) {
  TW_TRY(file, load_jobs_file());
  std::uint32_t active = 0, running = 0, errors = 0;
  for (const auto& job : file.jobs()) {
    const Json task = job_to_task(job, 0);
    if (task["enabled"] == true) ++active;
    if (task["status"] == "running") ++running;
    if (task["status"] == "error") ++errors;
  }
  // Every run the history can show, also those of jobs deleted since.
  const RunCounts runs = count_all_runs(runs_dir_path());
  // With no run that ended ok or failed there is no rate to tell.
  const std::uint32_t judged = runs.ok + runs.error;
  return Json{{"total", static_cast<std::uint32_t>(file.jobs().size())},
              {"active", active},
              {"running", running},
              {"errors", errors},
              {"totalRuns", runs.total},
              {"failedRuns", runs.error},
              {"successRate", judged == 0 ? Json(nullptr) : Json(100.0 * runs.ok / judged)}};
}

CommandReply get_task_next_run(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  auto job = stored_job(id);
  if (!job) return Json(nullptr);
  return job_to_task(*job, 0)["nextRun"];
}

// The check of a typed schedule: its kind and next runs (computed in the
// machine's zone, as OpenClaw runs it), or why it is not one. The page words
// the answer in the user's language from `errorCode` and `nextRuns`; `error`
// and `humanReadable` are the English fallbacks.
CommandReply validate_cron_expression(const CommandRequest& call) {
  TW_TRY(expression, arg<std::string>(call, "expression"));
  const std::int64_t now = now_ms();
  const std::string zone = platform::local_time_zone_name();
  const auto refuse = [&](const ScheduleError& e) -> CommandReply {
    return Json{{"valid", false},
                {"error", e.message},
                {"errorCode", e.code},
                {"errorField", e.field},
                {"errorValue", e.value}};
  };
  auto schedule = checked_schedule(expression, zone, now, &machine_zone_offset);
  if (!schedule) return refuse(schedule.error());
  auto runs = next_run_times(*schedule, now, 5, &machine_zone_offset);
  if (!runs) return refuse(runs.error());
  Json times = Json::array();
  for (const auto ms : *runs) {
    if (auto t = rfc3339_utc_from_ms(ms)) times.push_back(*t);
  }
  const std::string first = times.empty() ? std::string("none") : times[0].get<std::string>();
  return Json{{"valid", true},
              {"kind", std::string(schedule->kind())},
              {"zone", zone},
              {"nextRuns", times},
              {"humanReadable", "Next run: " + first + " (" + zone + ")"}};
}

// OpenClaw 2026.3.13 cannot stop a run once it started: its cron CLI has no
// stop command and the gateway aborts only chat runs (`chat.abort`), never a
// job's run, which ends by itself or by its timeout.
CommandReply stop_running_task(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "taskId"));
  k_log.info("[ScheduledTasks] Stop requested for {}: OpenClaw cannot stop a running job", id);
  return std::unexpected(std::string(k_stop_refused));
}

// The chosen jobs (all when none is named), as stored, in a jobs file of their own.
CommandReply export_scheduled_tasks(const CommandRequest& call) {
  TW_TRY(ids, optional_arg<std::vector<std::string>>(call, "taskIds"));
  TW_TRY(path, optional_arg<std::string>(call, "path"));
  TW_TRY(file, load_jobs_file());
  TW_TRY(text, export_jobs(file, ids.value_or(std::vector<std::string>{})));
  if (!path) return Json(text);
  k_log.info("[ScheduledTasks] Exporting tasks to {}", *path);
  if (auto refused = home::export_target_refusal(*path)) {
    return std::unexpected("Could not write " + quoted_value(*path) + ": " + *refused);
  }
  if (auto r = platform::real_file_system().write_file_with_parents(*path, text, {0600, {}}); !r) {
    return std::unexpected("Could not write " + quoted_value(*path) + ": " + r.error().text);
  }
  return Json(*path);
}

// A refusal of OpenClaw's in the middle of an import: the tasks it added
// before are removed again, so that an import adds all or nothing; those that
// cannot be removed are named.
boost::asio::awaitable<std::string> undo_import(Json added, std::string refused, std::string why) {
  std::vector<std::string> kept;
  for (const auto& task : added) {
    const std::string id = task.value("id", "");
    CronChange remove = remove_change(id);
    remove.without_gateway = "the task the import added stays";
    auto removed = co_await run_cron_change(std::move(remove));
    if (!removed || !*removed || (*removed)->value("removed", false) != true) kept.push_back(task.value("name", id));
  }
  std::string text = fmt::format("The task \"{}\" was refused: {}", refused, why);
  if (kept.empty())
    co_return text + (added.empty() ? "" : "; the tasks added before it were removed, nothing was imported");
  co_return text + "; these tasks were added and could not be removed again: " + join(kept, ", ");
}

// The file's route of an import.
CommandReply import_stored_jobs(const std::vector<Json>& jobs) {
  Json out = Json::array();
  std::vector<Json> added;
  auto edited = edit_jobs_file([&](JobsFile& file) -> std::expected<void, std::string> {
    for (Json job : jobs) {
      if (find_job(file, job["id"].get<std::string>()) != nullptr) {
        TW_TRY(id, new_job_id());
        job["id"] = id;
      }
      file.jobs().push_back(job);
      added.push_back(std::move(job));
    }
    return {};
  });
  if (!edited) return std::unexpected(edited.error());
  for (const auto& job : added) out.push_back(task_of(job));
  return out;
}

// Jobs from an exported file (`path`) or text (`config`), every one checked as
// cron.add checks it before any is added, added beside the stored ones: through
// the gateway while it runs (OpenClaw gives them ids; a refusal there removes
// those added before it), else into jobs.json with their ids, a new one for an
// id that is taken.
AwaitedReply import_scheduled_tasks(CommandRequest call) {
  TW_CO_TRY(config, arg<std::string>(call, "config"));
  TW_CO_TRY(path, optional_arg<std::string>(call, "path"));
  std::string text = config;
  if (path) {
    k_log.info("[ScheduledTasks] Importing tasks from {}", *path);
    auto read = platform::real_file_system().read(*path);
    if (!read) co_return std::unexpected("Could not read " + quoted_value(*path) + ": " + read.error().text);
    text = std::move(*read);
  }
  TW_CO_TRY(jobs, jobs_to_import(text, now_ms()));
  Json out = Json::array();
  for (const auto& job : jobs) {
    CronChange copy = copy_change(job, job.value("name", ""));
    copy.without_gateway = out.empty() ? "every task of the import goes into jobs.json"
                                       : "the import stops here, as the gateway stopped during the import";
    auto answer = co_await run_cron_change(std::move(copy));
    // Nothing listens on the gateway's port: all of them go into the file.
    if (answer && !*answer && out.empty()) co_return import_stored_jobs(jobs);
    CommandReply task = !answer    ? CommandReply(std::unexpected(answer.error()))
                        : !*answer ? CommandReply(std::unexpected(std::string("the gateway stopped during the import")))
                                   : task_answered(**answer);
    if (!task) {
      Json added = out;
      std::string refused = text_member(job, "name").value_or("");
      std::string why = task.error();
      std::string undone = co_await undo_import(std::move(added), std::move(refused), std::move(why));
      co_return std::unexpected(std::move(undone));
    }
    out.push_back(std::move(*task));
  }
  co_return out;
}

}  // namespace

void register_tasks_commands(CommandTable& table) {
  auto area = table.area("tasks");
  area.add("get_scheduled_tasks", &get_scheduled_tasks);
  add_awaited(area, "create_scheduled_task", &create_scheduled_task);
  add_awaited(area, "update_scheduled_task", &update_scheduled_task);
  add_awaited(area, "enable_scheduled_task", [](CommandRequest c) { return set_enabled(std::move(c), true); });
  add_awaited(area, "disable_scheduled_task", [](CommandRequest c) { return set_enabled(std::move(c), false); });
  add_awaited(area, "duplicate_scheduled_task", &duplicate_scheduled_task);
  add_awaited(area, "delete_scheduled_task", &delete_scheduled_task);
  add_awaited(area, "trigger_scheduled_task", &trigger_scheduled_task);
  area.add("get_task_executions", &get_task_executions);
  area.add("get_task_stats", &get_task_stats);
  area.add("get_task_next_run", &get_task_next_run);
  area.add("stop_running_task", &stop_running_task);
  area.add("validate_cron_expression", &validate_cron_expression);
  area.add("export_scheduled_tasks", &export_scheduled_tasks);
  add_awaited(area, "import_scheduled_tasks", &import_scheduled_tasks);
}

}  // namespace tarnwick::tasks
