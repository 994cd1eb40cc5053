#pragma once
// Where the npm packages that Tarnwick installs for the user (OpenClaw and the
// skills tool) go: npm's global prefix when the user may write there, else the
// user's own prefix ~/.npm-global, whose bin folder the children's PATH holds.
// Never npm through sudo.
#include <string>

#include "util/awaitable.h"

namespace tarnwick::shell {

// $HOME/.npm-global (the literal "~/.npm-global" without a home folder).
std::string user_npm_prefix();

// npm's global prefix when its package folder is writable by us, else the
// user's own prefix.
std::string npm_install_prefix();
// The same, awaited: `npm config get prefix` holds no worker.
boost::asio::awaitable<std::string> npm_install_prefix_awaited();

}  // namespace tarnwick::shell
