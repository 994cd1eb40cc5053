// The commands of the diagnostics: OpenClaw's doctor, the system checks, the
// system information and the test of the AI connection.

#include "diagnostics/diagnostics_commands.h"

#include "diagnostics/diagnostics.h"
#include "dispatch/awaited.h"

namespace tarnwick::diagnostics {

using dispatch::add_awaited;
using dispatch::AwaitedReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;

namespace {

// Checks as a JSON array, in their order.
template <typename Check, boost::asio::awaitable<std::vector<Check>> (*Run)()>
AwaitedReply checks_reply(CommandRequest) {
  Json out = Json::array();
  for (const auto& check : co_await Run()) out.push_back(diagnostics::to_json(check));
  co_return out;
}

}  // namespace

void register_diagnostics_commands(CommandTable& table) {
  auto area = table.area("diagnostics");
  add_awaited(area, "run_doctor", &checks_reply<diagnostics::DiagnosticResult, &diagnostics::run_doctor_awaited>);
  add_awaited(area, "run_system_diagnostics",
              &checks_reply<diagnostics::SystemCheck, &diagnostics::run_system_diagnostics_awaited>);
  add_awaited(area, "get_system_info", [](const CommandRequest&) -> AwaitedReply {
    co_return Json(co_await diagnostics::get_system_info_awaited());
  });
  add_awaited(area, "test_ai_connection", [](const CommandRequest&) -> AwaitedReply {
    co_return diagnostics::to_json(co_await diagnostics::test_ai_connection_awaited());
  });
}

}  // namespace tarnwick::diagnostics
