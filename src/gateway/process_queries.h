#pragma once
// Questions about the OpenClaw command line and the local ports.
#include <cstdint>
#include <optional>
#include <string>

#include "util/awaitable.h"

namespace tarnwick::gateway {

std::optional<std::string> openclaw_version();
// The same, awaited: `openclaw --version` holds no worker.
boost::asio::awaitable<std::optional<std::string>> openclaw_version_awaited();
bool openclaw_installed();
// Port 18790 is asked as `openclaw health` asks it: the gateway's health
// method, on our own connection (its command line when that cannot be had);
// any other port by a TCP connection. Awaited: the gateway's answer holds no worker.
boost::asio::awaitable<bool> port_in_use(std::uint16_t port);

// The gateway's web console with the token in its query.
std::string openclaw_dashboard_url();

}  // namespace tarnwick::gateway
