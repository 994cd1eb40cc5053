#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::cost {

// The cost and budget commands.
void register_cost_commands(CommandTable& table);

}  // namespace tarnwick::cost
