#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::tasks {

// The scheduled task commands.
void register_tasks_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::tasks
