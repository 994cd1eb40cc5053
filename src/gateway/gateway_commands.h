#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::gateway {

// The gateway service commands: start, stop, status, the OpenClaw process
// queries and the logs.
void register_gateway_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::gateway
