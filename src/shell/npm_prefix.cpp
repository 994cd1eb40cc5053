#include "shell/npm_prefix.h"

#include "platform/environment.h"
#include "platform/file_system.h"
#include "shell/runners.h"

namespace tarnwick {

std::string user_npm_prefix() {
  const auto home = platform::home_dir();
  return (home ? *home : std::string("~")) + "/.npm-global";
}

std::string npm_install_prefix() {
  auto global = run_cmd("npm config get prefix");
  if (global && !global->empty() && platform::real_file_system().writable_by_user(*global + "/lib/node_modules")) {
    return *global;
  }
  return user_npm_prefix();
}

}  // namespace tarnwick
