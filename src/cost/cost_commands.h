#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::chat {

// The cost and budget commands, registered with the other conversation commands.
void register_cost_commands(CommandTable::Area& area);

}  // namespace tarnwick::chat
