// The commands of the gateway service: start, stop, restart and status, the
// OpenClaw process queries, the gateway logs, the environment checks, the
// installers and the diagnostics.

#include "gateway/gateway_commands.h"

#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "gateway/diagnostics.h"
#include "gateway/environment.h"
#include "gateway/gateway_logs.h"
#include "gateway/installers.h"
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
using dispatch::reply_of;

namespace {

CommandReply get_logs(const CommandRequest& call) {
  TW_TRY(lines, optional_arg<std::uint32_t>(call, "lines"));
  Json out = Json::array();
  for (auto& line : gateway::merged_log_lines(lines.value_or(100))) out.push_back(std::move(line));
  return out;
}

CommandReply get_recent_logs(const CommandRequest&) {
  Json out = Json::array();
  for (const auto& entry : gateway::recent_log_entries()) out.push_back(gateway::to_json(entry));
  return out;
}

CommandReply clear_logs(const CommandRequest&) {
  if (auto r = gateway::clear_log_files(); !r) return std::unexpected(r.error());
  return Json(nullptr);
}

AwaitedReply check_port_in_use(CommandRequest call) {
  TW_CO_TRY(port, arg<std::uint16_t>(call, "port"));
  co_return Json(co_await gateway::port_in_use(port));
}

CommandReply open_install_terminal_command(const CommandRequest& call) {
  TW_TRY(install_type, arg<std::string>(call, "installType"));
  return reply_of(gateway::open_install_terminal(install_type));
}

// An installer's result, awaited, as the page reads it.
template <boost::asio::awaitable<gateway::InstallResult> (*Installer)()>
AwaitedReply installer_reply(CommandRequest) {
  co_return gateway::to_json(co_await Installer());
}

// Checks as a JSON array, in their order.
template <typename Check, boost::asio::awaitable<std::vector<Check>> (*Run)()>
AwaitedReply checks_reply(CommandRequest) {
  Json out = Json::array();
  for (const auto& check : co_await Run()) out.push_back(gateway::to_json(check));
  co_return out;
}

}  // namespace

void register_gateway_commands(CommandTable& table) {
  auto area = table.area("gateway");
  add_awaited(area, "start_service", [](const CommandRequest&) { return gateway::start_service(); });
  add_awaited(area, "restart_service", [](const CommandRequest&) { return gateway::restart_service(); });
  add_awaited(area, "stop_service", [](const CommandRequest&) { return gateway::stop_service(); });
  area.add("get_service_status",
           [](const CommandRequest&) -> CommandReply { return gateway::to_json(gateway::query_service_status()); });

  add_awaited(area, "get_openclaw_version", [](const CommandRequest&) -> AwaitedReply {
    const auto version = co_await gateway::openclaw_version_awaited();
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

  add_awaited(area, "check_environment", [](const CommandRequest&) -> AwaitedReply {
    co_return gateway::to_json(co_await gateway::check_environment_awaited());
  });
  add_awaited(area, "check_openclaw_update", [](const CommandRequest&) -> AwaitedReply {
    co_return gateway::to_json(co_await gateway::check_openclaw_update_awaited());
  });
  add_awaited(area, "install_nodejs", [](const CommandRequest&) -> AwaitedReply {
    co_return gateway::to_json(co_await gateway::install_nodejs_awaited());
  });
  add_awaited(area, "install_openclaw", &installer_reply<&gateway::install_openclaw_awaited>);
  add_awaited(area, "uninstall_openclaw", &installer_reply<&gateway::uninstall_openclaw_awaited>);
  add_awaited(area, "update_openclaw", &installer_reply<&gateway::update_openclaw_awaited>);
  add_awaited(area, "init_openclaw_config", &installer_reply<&gateway::init_openclaw_config_awaited>);
  area.add("open_install_terminal", &open_install_terminal_command);

  add_awaited(area, "run_doctor", &checks_reply<gateway::DiagnosticResult, &gateway::run_doctor_awaited>);
  add_awaited(area, "run_system_diagnostics",
              &checks_reply<gateway::SystemCheck, &gateway::run_system_diagnostics_awaited>);
  add_awaited(area, "get_system_info", [](const CommandRequest&) -> AwaitedReply {
    co_return Json(co_await gateway::get_system_info_awaited());
  });
  add_awaited(area, "test_ai_connection", [](const CommandRequest&) -> AwaitedReply {
    co_return gateway::to_json(co_await gateway::test_ai_connection_awaited());
  });
}

}  // namespace tarnwick::gateway
