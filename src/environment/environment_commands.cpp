// The commands of the local environment: the checks of Node.js and OpenClaw,
// and the installers (in the background or in a terminal).

#include "environment/environment_commands.h"

#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "environment/environment.h"
#include "environment/installers.h"
#include "util/try.h"

namespace tarnwick::environment {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::reply_of;

namespace {

// Synchronous command that reads the "installType" argument and turns the expected result of
// open_install_terminal into a reply. An unknown type or a missing terminal program therefore
// comes back as an error reply, not as a thrown error.
CommandReply open_install_terminal_command(const CommandRequest& call) {
  TW_TRY(install_type, arg<std::string>(call, "installType"));
  return reply_of(environment::open_install_terminal(install_type));
}

// An installer's result, awaited, as the page reads it.
template <boost::asio::awaitable<environment::InstallResult> (*Installer)()>
AwaitedReply installer_reply(CommandRequest) {
  // Installer is a pointer to an argument-free coroutine, passed as a template argument. Each
  // instantiation awaits that one installer and converts its InstallResult with to_json. The
  // request is taken by value and never read.
  co_return environment::to_json(co_await Installer());
}

}  // namespace

// Registers eight commands under the "environment" area. Seven are awaited, because they suspend
// on child processes, and one is plain.
void register_environment_commands(CommandTable& table) {
  auto area = table.area("environment");
  add_awaited(area, "check_environment", [](const CommandRequest&) -> AwaitedReply {
    co_return environment::to_json(co_await environment::check_environment_awaited());
  });
  add_awaited(area, "check_openclaw_update", [](const CommandRequest&) -> AwaitedReply {
    co_return environment::to_json(co_await environment::check_openclaw_update_awaited());
  });
  // A lambda rather than installer_reply: install_nodejs_awaited takes a NodeInstall plan, so its
  // type does not match the argument-free pointer. It is called here with no argument, which
  // relies on a default argument in its declaration.
  add_awaited(area, "install_nodejs", [](const CommandRequest&) -> AwaitedReply {
    co_return environment::to_json(co_await environment::install_nodejs_awaited());
  });
  add_awaited(area, "install_openclaw", &installer_reply<&environment::install_openclaw_awaited>);
  add_awaited(area, "uninstall_openclaw", &installer_reply<&environment::uninstall_openclaw_awaited>);
  add_awaited(area, "update_openclaw", &installer_reply<&environment::update_openclaw_awaited>);
  add_awaited(area, "init_openclaw_config", &installer_reply<&environment::init_openclaw_config_awaited>);
  // Plain, not awaited: opening the terminal spawns the window and returns without waiting for the
  // install inside it.
  area.add("open_install_terminal", &open_install_terminal_command);
}

}  // namespace tarnwick::environment
