// get_task_executions (24 runs) over 50 jobs × 2,000 run-log lines, beside
// `tail -q -n 24 runs/*.jsonl | jq -s 'sort_by(-.ts)|.[:24]'` on the same
// logs (a program of its own first makes one pass over every log's times, to
// know which logs keep their time order; a process that has counted the logs
// knows it already); the peak memory of each as a program of its own with
// 2,000 and with 20,000 lines a log; the task list and statistics, which count every log
// line (a first call reads every log, as each call did before the counts were
// kept per log; a repeated poll reads only the logs that changed); and the
// time of one task change on each route: the file while the gateway is down,
// OpenClaw's cron command while the real gateway runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port/gateway_home.h"
#include "program_run.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "support/openclaw_jobs.h"
#include "tasks/cron_gateway.h"
#include "tasks/run_logs.h"
#include "util/log.h"

namespace {

using tarnwick::Json;
using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::millis;
namespace fs = std::filesystem;
namespace tt = tarnwick::testing;

constexpr int k_jobs = 50;

// 50 jobs with `lines` finished runs each, shaped as OpenClaw writes them.
void write_home(const fs::path& home, int lines) {
  Json jobs = Json::array();
  const Json model = Json::parse(tt::k_openclaw_run_error);
  for (int j = 0; j < k_jobs; ++j) {
    const std::string id = "job-" + std::to_string(j);
    jobs.push_back({{"id", id},
                    {"name", "job " + std::to_string(j)},
                    {"enabled", true},
                    {"schedule", {{"kind", "every"}, {"everyMs", 60000}}},
                    {"sessionTarget", "isolated"},
                    {"wakeMode", "now"},
                    {"payload", {{"kind", "agentTurn"}, {"message", "m"}}},
                    {"state", Json::object()}});
    std::string text;
    for (int i = 0; i < lines; ++i) {
      Json line = model;
      line["jobId"] = id;
      line["ts"] = 1797380439715LL + static_cast<long long>(i) * 60000 + j;
      line["status"] = i % 4 == 0 ? "error" : "ok";
      text += line.dump() + "\n";
    }
    tt::write_text(home / ".openclaw/cron/runs" / (id + ".jsonl"), text);
  }
  tt::write_text(home / ".openclaw/cron/jobs.json", Json{{"version", 1}, {"jobs", jobs}}.dump(2));
}

using Run = tarnwick::bench::ProgramRun;
using tarnwick::bench::run_program;

// The peak RSS of one program run, as GNU time reports it: a child forked
// straight from this process would carry this process's own size in its count.
long peak_kib(const std::vector<std::string>& argv, const fs::path& home, const fs::path& cwd, const fs::path& out) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", out.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  if (!run_program(timed, home, cwd).ok) return -1;
  return std::atol(tt::read_text(out).c_str());
}

// HOME for this process while the object lives.
struct HomeFor {
  std::string old = std::getenv("HOME") ? std::getenv("HOME") : "";
  explicit HomeFor(const fs::path& home) { ::setenv("HOME", home.c_str(), 1); }
  ~HomeFor() { ::setenv("HOME", old.c_str(), 1); }
};

}  // namespace

int main() {
  tarnwick::log::init(std::string("off"), std::nullopt);
  const char* tool = std::getenv("TARNWICK_INVOKE");
  std::string tmpl = "/tmp/tarnwick-tasks-bench-XXXXXX";
  if (tool == nullptr || ::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path home = fs::path(tmpl) / "home", long_home = fs::path(tmpl) / "long";
  write_home(home, 2000);
  write_home(long_home, 20000);
  const Json query = {{"query", Json::object({{"limit", 24}})}};
  const std::string pipeline = "tail -q -n 24 *.jsonl | jq -s 'sort_by(-.ts)|.[:24]'";
  const fs::path runs = home / ".openclaw/cron/runs";

  bool ok = true;
  std::vector<double> ours, list, stats, list_first, stats_first, list_appended, stats_appended, file_route;
  {
    HomeFor h(home);
    tt::AppDispatcher invoke;
    (void)invoke("get_task_executions", query);
    for (int i = 0; i < 30; ++i) {
      const auto t0 = Clock::now();
      const auto r = invoke("get_task_executions", query);
      ours.push_back(millis(Clock::now() - t0));
      ok &= r && r->size() == 24 && (*r)[0]["ts"] == 1797380439715LL + 1999LL * 60000 + (k_jobs - 1);
    }
    const auto timed = [&](const char* command, std::vector<double>& into) {
      const auto t0 = Clock::now();
      ok &= invoke(command).has_value();
      into.push_back(millis(Clock::now() - t0));
    };
    for (int i = 0; i < 10; ++i) {
      tarnwick::tasks::forget_run_counts();
      timed("get_scheduled_tasks", list_first);
      timed("get_scheduled_tasks", list);
      tarnwick::tasks::forget_run_counts();
      timed("get_task_stats", stats_first);
      timed("get_task_stats", stats);
    }
    // A run finished between two polls: its log is read again.
    const std::string finished = Json::parse(tt::k_openclaw_run_ok).dump() + "\n";
    const auto append = [&](const fs::path& log) { std::ofstream(log, std::ios::app) << finished; };
    for (int i = 0; i < 10; ++i) {
      append(runs / "job-3.jsonl");
      timed("get_scheduled_tasks", list_appended);
      append(runs / "job-4.jsonl");
      timed("get_task_stats", stats_appended);
    }
    for (int i = 0; i < 20; ++i) {
      const auto t0 = Clock::now();
      ok &=
          invoke("update_scheduled_task", {{"taskId", "job-7"}, {"input", {{"name", "renamed " + std::to_string(i)}}}})
              .has_value();
      file_route.push_back(millis(Clock::now() - t0));
    }
  }
  std::vector<double> jq;
  for (int i = 0; i < 10; ++i) jq.push_back(run_program({"sh", "-c", pipeline}, home, runs).ms);
  const Run ours_program = run_program({tool, "get_task_executions", query.dump()}, home);
  const fs::path peak_file = fs::path(tmpl) / "peak";
  const long ours_peak = peak_kib({tool, "get_task_executions", query.dump()}, home, "/", peak_file);
  const long ours_long = peak_kib({tool, "get_task_executions", query.dump()}, long_home, "/", peak_file);
  const long jq_peak = peak_kib({"sh", "-c", pipeline}, home, runs, peak_file);
  const long jq_long = peak_kib({"sh", "-c", pipeline}, long_home, long_home / ".openclaw/cron/runs", peak_file);

  // The CLI route: the real gateway on port 18789 (skipped without the peers).
  std::vector<double> cli_route;
  std::string cli_note = "skipped: OpenClaw test peer not installed";
  if (auto peers = tt::find_peers()) {
    tt::PortLock lock;
    tt::ScratchHome scratch;
    tt::install_peers(scratch, *peers);
    tt::ModelServer server;
    tt::write_model_config(scratch.agent_home(), server,
                           {{"gateway", {{"bind", "loopback"}, {"auth", {{"token", std::string(48, 'c')}}}}},
                            {"discovery", {{"mdns", {{"mode", "off"}}}}},
                            {"update", {{"checkOnStart", false}}}});
    tt::AppDispatcher invoke;
    if (invoke("start_service").has_value() &&
        tt::eventually([] { return tarnwick::tasks::gateway_answers(); }, std::chrono::seconds(60))) {
      const auto created = invoke("create_scheduled_task",
                                  {{"input", {{"name", "bench"}, {"command", "c"}, {"schedule", "0 9 * * *"}}}});
      if (!created) std::printf("create through the gateway failed: %s\n", created.error().c_str());
      for (int i = 0; created && i < 3; ++i) {
        const auto t0 = Clock::now();
        ok &= invoke("update_scheduled_task",
                     {{"taskId", (*created)["id"]}, {"input", {{"name", "bench " + std::to_string(i)}}}})
                  .has_value();
        cli_route.push_back(millis(Clock::now() - t0));
      }
      cli_note = "";
      (void)invoke("stop_service");
    } else {
      cli_note = "failed: the gateway did not start";
      ok = false;
    }
    tt::end_processes_with_home(scratch.path());
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);

  std::printf("%-58s %12s\n", "newest 24 runs, 50 logs x 2,000 lines", "median ms");
  std::printf("%-58s %12.3f\n", "get_task_executions (dispatcher, in process)", median(ours));
  std::printf("%-58s %12.3f\n", "tail -q -n 24 *.jsonl | jq -s ... (fork, exec, run)", median(jq));
  std::printf("%-58s %12.1f\n", "ratio (pipeline / ours)", median(jq) / median(ours));
  std::printf("%-58s %12.3f\n", "tarnwick-invoke get_task_executions (one program run)", ours_program.ms);
  std::printf("\n%-58s %12s\n", "one program run", "peak RSS KiB");
  std::printf("%-58s %12ld\n", "tarnwick-invoke get_task_executions, 2,000 lines a log", ours_peak);
  std::printf("%-58s %12ld\n", "tarnwick-invoke get_task_executions, 20,000 lines a log", ours_long);
  std::printf("%-58s %12ld\n", "tail | jq, 2,000 lines a log (largest of the two)", jq_peak);
  std::printf("%-58s %12ld\n", "tail | jq, 20,000 lines a log (largest of the two)", jq_long);
  std::printf("\n%-58s %12s\n", "run counts of 50 logs x 2,000 lines (polled every 10 s)", "median ms");
  std::printf("%-58s %12.3f\n", "get_scheduled_tasks, first call (every log read, as before)", median(list_first));
  std::printf("%-58s %12.3f\n", "get_scheduled_tasks, repeated poll (counts kept per log)", median(list));
  std::printf("%-58s %12.3f\n", "get_scheduled_tasks, poll after one run was appended", median(list_appended));
  std::printf("%-58s %12.3f\n", "get_task_stats, first call (every log read, as before)", median(stats_first));
  std::printf("%-58s %12.3f\n", "get_task_stats, repeated poll (counts kept per log)", median(stats));
  std::printf("%-58s %12.3f\n", "get_task_stats, poll after one run was appended", median(stats_appended));
  std::printf("\n%-58s %12s\n", "one task change (rename)", "median ms");
  std::printf("%-58s %12.3f\n", "file route: jobs.json under its lock (gateway down)", median(file_route));
  if (cli_note.empty()) {
    std::printf("%-58s %12.1f   (%zu runs)\n", "CLI route: openclaw cron edit (gateway up)", median(cli_route),
                cli_route.size());
  } else {
    std::printf("%-58s %s\n", "CLI route: openclaw cron edit (gateway up)", cli_note.c_str());
  }
  ok &= ours_program.ok && ours_peak > 0 && ours_long > 0 && jq_peak > 0;
  return ok ? 0 : 1;
}
