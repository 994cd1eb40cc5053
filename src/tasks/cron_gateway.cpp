#include "tasks/cron_gateway.h"

#include "gateway/gateway_client.h"
#include "tasks/cron_cli.h"
#include "util/log.h"

namespace tarnwick::tasks {
namespace {
constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
}  // namespace

std::expected<Json, std::string> run_cron_change(const boost::asio::any_io_executor& executor, const std::string& method,
                                                 const Json& params, const std::vector<std::string>& cli_args) {
  gateway::GatewayRequest request;
  request.method = method;
  request.params = params;
  auto answer = gateway::gateway_call_blocking(executor, std::move(request));
  if (answer) return *answer;
  if (answer.error().use_fallback()) {
    k_log.info("[ScheduledTasks] {} through the gateway connection is not possible ({}); using the OpenClaw command line",
               method, answer.error().text);
    return run_cron_command(cli_args);
  }
  k_log.error("[ScheduledTasks] The gateway's {} failed: {}", method, answer.error().text);
  return std::unexpected("OpenClaw cron command failed: " + answer.error().text);
}

}  // namespace tarnwick::tasks
