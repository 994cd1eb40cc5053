/*
 * Sends a cron change over the program's own gateway connection and chooses the route from how
 * that call ends. An answer is first checked to name the job that was asked for. With nothing
 * listening, the caller gets an empty optional and writes the file itself. A failure that allows a
 * fallback reruns the change through the OpenClaw command line, and any other failure becomes an
 * error text. Beside this sit a health probe, a run-id filter and the conversion of a cron.run
 * answer into a run record.
 */
#include "tasks/cron_gateway.h"

#include "home/paths.h"
#include "platform/ports.h"
#include "protocol/gateway_client.h"
#include "protocol/gateway_frames.h"
#include "tasks/cron_cli.h"
#include "util/json_member.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::tasks {
namespace {
constexpr log::Logger k_log("tarnwick::commands::scheduled_tasks");
}  // namespace

std::optional<std::string> answered_job_fault(const Json& params, const Json& answer) {
  const Json* named = find_member(params, "id");
  // With no id in the request, or an answer that is not an object, there is nothing to compare, so
  // no fault is reported.
  if (named == nullptr || !answer.is_object()) return std::nullopt;
  // A job answered whole names itself by `id`, a run by `jobId`; answers
  // without a job (cron.remove's) name none.
  for (const char* key : {"id", "jobId"}) {
    const Json* id = find_member(answer, key);
    // Each of "id" and "jobId" that is present must equal the requested id under JSON equality, so
    // the text "7" and the number 7 differ.
    if (id == nullptr || *id == *named) continue;
    return "the gateway answered another job (" + cut_text(id->dump(), 200) + ") than the one asked for (" +
           named->dump() + ")";
  }
  return std::nullopt;
}

boost::asio::awaitable<std::expected<std::optional<Json>, std::string>> run_cron_change(CronChange change) {
  using Kind = protocol::GatewayFailure::Kind;
  const std::string& method = change.method;
  const Json& params = change.params;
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
    k_log.info("[ScheduledTasks] {}: the gateway is not running ({}); {}", method, why.text, change.without_gateway);
    // An empty optional means success with no answer: the caller then makes the change in
    // jobs.json.
    co_return std::optional<Json>();
  }
  if (why.use_fallback()) {
    k_log.info(
        "[ScheduledTasks] {} through the gateway connection is not possible ({}); using the OpenClaw command line",
        method, why.text);
    TW_CO_TRY(printed, co_await run_cron_command_awaited(std::move(change.cli)));
    // What the command line printed is returned as it is, without the answered-job check.
    co_return std::optional<Json>(std::move(printed));
  }
  k_log.error("[ScheduledTasks] The gateway's {} failed: {}", method, why.text);
  // Sent, but no answer: the gateway may still make the change, so the
  // command line must not make it a second time.
  const bool maybe_done = why.kind == Kind::timeout || why.kind == Kind::lost;
  co_return std::unexpected("OpenClaw cron command failed: " + why.text +
                            (maybe_done ? " (the change was sent and may still take effect)" : ""));
}

bool gateway_answers() {
  // Only HTTP status 200 counts as answering; any other status or a failed probe gives false.
  return platform::loopback_http_status(home::k_gateway_port, "/healthz", std::chrono::milliseconds(2000)) == 200;
}

bool safe_run_id(std::string_view id) {
  // ".." is refused anywhere even though single dots are allowed: "manual:a.b:1" passes, while
  // "a..b" fails.
  if (id.empty() || id.size() > 200 || id.find("..") != std::string_view::npos) return false;
  for (const char c : id) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '_' && c != ':' && c != '.') return false;
  }
  return true;
}

std::expected<Json, std::string> trigger_answer(const Json& answer, const std::string& task_id, std::int64_t now_ms,
                                                const std::string& now) {
  const auto flag = [&](const char* key) { return bool_member(answer, key).value_or(false); };
  const auto text = [&](const char* key) { return text_member(answer, key).value_or(""); };
  if (!flag("ok")) {
    const std::string error = text("error");
    return std::unexpected("Task did not run: " + (error.empty() ? answer.dump() : error));
  }
  // A missing "ran" counts as having run; only an explicit false refuses.
  if (answer.contains("ran") && !flag("ran")) {
    const std::string reason = text("reason");
    return std::unexpected("Task did not run: " + (reason.empty() ? std::string("no reason given") : reason));
  }
  const std::string run_id = text("runId");
  // An empty run id is allowed and replaced below; for example, now_ms 1700 gives the id
  // "run_1700".
  if (!run_id.empty() && !safe_run_id(run_id)) {
    return std::unexpected("Task run answered a run id that is not one: " + run_id.substr(0, 200));
  }
  // Members in ascending order of their keys, as the run history's are.
  return Json{{"id", run_id.empty() ? "run_" + std::to_string(now_ms) : run_id},
              {"output", ""},
              {"startTime", now},
              {"status", flag("enqueued") ? "running" : "success"},
              {"taskId", task_id}};
}

}  // namespace tarnwick::tasks
