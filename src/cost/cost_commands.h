#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::cost {

// The cost and budget commands.
void register_cost_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::cost
