#include "tasks/cron_cli.h"


#include "platform/ports.h"
#include "shell/paths.h"
#include "shell/awaited_runners.h"
#include "util/json_read.h"
#include "util/log.h"

namespace tarnwick::tasks {

using shell::k_gateway_port;
using shell::openclaw_awaited;

namespace {
constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
}  // namespace

bool gateway_answers() {
  return platform::loopback_http_status(k_gateway_port, "/healthz", std::chrono::milliseconds(2000)) == 200;
}

std::expected<Json, std::string> json_in_output(const std::string& output) {
  auto v = output_json_object<Json>(output);
  if (!v) return std::unexpected("OpenClaw printed no JSON answer: " + output);
  return std::move(*v);
}

boost::asio::awaitable<std::expected<Json, std::string>> run_cron_command_awaited(std::vector<std::string> args) {
  auto out = co_await openclaw_awaited(args);
  // A command that could not finish its connection (the gateway closes one
  // whose handshake takes over 3 s, as on a busy machine) sent nothing, so it
  // may run again: a few more times, since a machine that is busy for one
  // start of OpenClaw's command often is for the next.
  constexpr int k_more_tries = 3;
  for (int tried = 0; tried < k_more_tries && !out && out.error().find("gateway connect failed") != std::string::npos;
       ++tried) {
    k_log.info("[ScheduledTasks] The gateway closed the connection before the command was sent; trying again ({}/{})",
               tried + 1, k_more_tries);
    out = co_await openclaw_awaited(args);
  }
  if (!out) {
    k_log.error("[ScheduledTasks] OpenClaw cron command failed: {}", out.error());
    co_return std::unexpected("OpenClaw cron command failed: " + out.error());
  }
  co_return json_in_output(*out);
}

bool safe_run_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.find("..") != std::string_view::npos) return false;
  for (const char c : id) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word && c != '-' && c != '_' && c != ':' && c != '.') return false;
  }
  return true;
}

std::expected<Json, std::string> trigger_answer(const Json& answer, const std::string& task_id, const std::string& now) {
  const auto flag = [&](const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
  };
  const auto text = [&](const char* key) -> std::string {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : "";
  };
  if (!flag("ok")) {
    const std::string error = text("error");
    return std::unexpected("Task did not run: " + (error.empty() ? answer.dump() : error));
  }
  if (answer.contains("ran") && !flag("ran")) {
    const std::string reason = text("reason");
    return std::unexpected("Task did not run: " + (reason.empty() ? std::string("no reason given") : reason));
  }
  const std::string run_id = text("runId");
  if (!run_id.empty() && !safe_run_id(run_id)) {
    return std::unexpected("Task run answered a run id that is not one: " + run_id.substr(0, 200));
  }
  return Json{{"id", run_id.empty() ? "run_" + now : run_id},
              {"taskId", task_id},
              {"startTime", now},
              {"status", flag("enqueued") ? "running" : "success"},
              {"output", ""}};
}

}  // namespace tarnwick::tasks
