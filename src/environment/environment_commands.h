#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::environment {

// The local environment commands: the checks of Node.js and OpenClaw and the
// installers.
void register_environment_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::environment
