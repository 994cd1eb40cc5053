/*
 * Picks where npm packages are installed: npm's configured global prefix when its lib/node_modules
 * is writable by the user, else $HOME/.npm-global. The blocking form runs the awaited one through
 * run_here.
 */
#include "shell/npm_prefix.h"

#include "platform/environment.h"
#include "platform/file_system.h"
#include "shell/awaited_runners.h"

namespace tarnwick::shell {

std::string user_npm_prefix() {
  const auto home = platform::home_dir();
  return (home ? *home : std::string("~")) + "/.npm-global";
}

boost::asio::awaitable<std::string> npm_install_prefix_awaited() {
  auto global = co_await cmd_awaited("npm config get prefix", child_timeout::version_query);
  // A failed query, an empty answer or a non-writable folder all fall through to the user prefix.
  if (global && !global->empty() && platform::real_file_system().writable_by_user(*global + "/lib/node_modules")) {
    co_return *global;
  }
  co_return user_npm_prefix();
}

std::string npm_install_prefix() { return run_here(npm_install_prefix_awaited()); }

}  // namespace tarnwick::shell
