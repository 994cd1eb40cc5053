#include "tasks/cron_cli.h"

#include "shell/awaited_runners.h"
#include "util/json_read.h"
#include "util/log.h"

namespace tarnwick::tasks {

using shell::openclaw_awaited;

namespace {
constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
}  // namespace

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

}  // namespace tarnwick::tasks
