#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::gateway {

// The gateway service and local environment commands.
void register_gateway_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::gateway
