#pragma once
#include "dispatch/command_table.h"

namespace tarnwick {

// The scheduled task commands.
void register_tasks_commands(CommandTable& table);

}  // namespace tarnwick
