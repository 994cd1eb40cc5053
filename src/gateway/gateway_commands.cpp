// The commands of the gateway service: start, stop, restart and status, the
// OpenClaw process queries and the gateway logs.

#include "gateway/gateway_commands.h"

#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "gateway/gateway_logs.h"
#include "gateway/process_queries.h"
#include "gateway/service_start.h"
#include "gateway/service_status.h"
#include "gateway/service_stop.h"
#include "util/try.h"

namespace tarnwick::gateway {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::optional_arg;

namespace {

// Returns up to the requested number of merged log lines as a JSON array of strings.
CommandReply get_logs(const CommandRequest& call) {
  // The lines argument is optional; without it, 100 lines are asked for.
  TW_TRY(lines, optional_arg<std::uint32_t>(call, "lines"));
  Json out = Json::array();
  for (auto& line : gateway::merged_log_lines(lines.value_or(100))) out.push_back(std::move(line));
  return out;
}

CommandReply get_recent_logs(const CommandRequest&) {
  Json out = Json::array();
  // Each recent entry goes through its own to_json, so the reply is an array of objects.
  for (const auto& entry : gateway::recent_log_entries()) out.push_back(gateway::to_json(entry));
  return out;
}

CommandReply clear_logs(const CommandRequest&) {
  // A failure to clear is passed on as the command's error; success replies with null.
  if (auto r = gateway::clear_log_files(); !r) return std::unexpected(r.error());
  return Json(nullptr);
}

AwaitedReply check_port_in_use(CommandRequest call) {
  // The port is required, and its value must fit a 16-bit unsigned number.
  TW_CO_TRY(port, arg<std::uint16_t>(call, "port"));
  co_return Json(co_await gateway::port_in_use(port));
}

}  // namespace

// Registers the commands under the "gateway" area. The service controls, the version query and the
// port check are awaited, because they wait on processes or the network; the rest answer at once.
void register_gateway_commands(CommandTable& table) {
  auto area = table.area("gateway");
  add_awaited(area, "start_service", [](const CommandRequest&) { return gateway::start_service(); });
  add_awaited(area, "restart_service", [](const CommandRequest&) { return gateway::restart_service(); });
  add_awaited(area, "stop_service", [](const CommandRequest&) { return gateway::stop_service(); });
  area.add("get_service_status",
           [](const CommandRequest&) -> CommandReply { return gateway::to_json(gateway::query_service_status()); });

  add_awaited(area, "get_openclaw_version", [](const CommandRequest&) -> AwaitedReply {
    const auto version = co_await gateway::openclaw_version_awaited();
    // No version found becomes JSON null rather than an error.
    co_return version ? Json(*version) : Json(nullptr);
  });
  area.add("check_openclaw_installed",
           [](const CommandRequest&) -> CommandReply { return Json(gateway::openclaw_installed()); });
  add_awaited(area, "check_port_in_use", &check_port_in_use);
  area.add("get_openclaw_dashboard_url",
           [](const CommandRequest&) -> CommandReply { return Json(gateway::openclaw_dashboard_url()); });

  area.add("get_logs", &get_logs);
  area.add("get_recent_logs", &get_recent_logs);
  area.add("clear_logs", &clear_logs);
}

}  // namespace tarnwick::gateway
