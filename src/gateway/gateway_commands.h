#pragma once
#include "dispatch/command_table.h"

namespace tarnwick {

// The gateway service and local environment commands.
void register_gateway_commands(CommandTable& table);

}  // namespace tarnwick
