#pragma once
#include "dispatch/command_table.h"

namespace tarnwick {

// The agent configuration commands.
void register_config_commands(CommandTable& table);

}  // namespace tarnwick
