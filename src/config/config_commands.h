#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::config {

// The agent configuration commands.
void register_config_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::config
