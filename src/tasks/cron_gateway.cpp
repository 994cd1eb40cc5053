#include "tasks/cron_gateway.h"

#include "protocol/gateway_client.h"
#include "protocol/gateway_frames.h"
#include "tasks/cron_cli.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::tasks {
namespace {
constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
}  // namespace

std::optional<std::string> answered_job_fault(const Json& params, const Json& answer) {
  const auto named = params.find("id");
  if (named == params.end() || !answer.is_object()) return std::nullopt;
  // A job answered whole names itself by `id`, a run by `jobId`; answers
  // without a job (cron.remove's) name none.
  for (const char* key : {"id", "jobId"}) {
    const auto id = answer.find(key);
    if (id == answer.end() || *id == *named) continue;
    return "the gateway answered another job (" + cut_text(id->dump(), 200) + ") than the one asked for (" +
           named->dump() + ")";
  }
  return std::nullopt;
}

boost::asio::awaitable<std::expected<std::optional<Json>, std::string>> run_cron_change(
    std::string method, Json params, std::vector<std::string> cli_args) {
  using Kind = protocol::GatewayFailure::Kind;
  protocol::GatewayRequest request;
  request.method = method;
  request.params = params;
  auto answer = co_await protocol::gateway_call(std::move(request));
  if (answer) {
    if (auto fault = answered_job_fault(params, *answer)) {
      k_log.error("[ScheduledTasks] The gateway's {}: {}", method, *fault);
      co_return std::unexpected("OpenClaw cron command failed: " + *fault);
    }
    co_return std::optional<Json>(std::move(*answer));
  }
  const protocol::GatewayFailure& why = answer.error();
  if (why.code == protocol::k_no_listener) {
    k_log.info("[ScheduledTasks] {}: the gateway is not running ({}); the change goes into jobs.json", method, why.text);
    co_return std::optional<Json>();
  }
  if (why.use_fallback()) {
    k_log.info("[ScheduledTasks] {} through the gateway connection is not possible ({}); using the OpenClaw command line",
               method, why.text);
    auto printed = co_await run_cron_command_awaited(std::move(cli_args));
    if (!printed) co_return std::unexpected(std::move(printed.error()));
    co_return std::optional<Json>(std::move(*printed));
  }
  k_log.error("[ScheduledTasks] The gateway's {} failed: {}", method, why.text);
  // Sent, but no answer: the gateway may still make the change, so the
  // command line must not make it a second time.
  const bool maybe_done = why.kind == Kind::timeout || why.kind == Kind::lost;
  co_return std::unexpected("OpenClaw cron command failed: " + why.text +
                            (maybe_done ? " (the change was sent and may still take effect)" : ""));
}

}  // namespace tarnwick::tasks
