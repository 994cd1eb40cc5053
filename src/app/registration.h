#pragma once
// Every area's commands in one table: the program, the developer tool and the
// tests register them all here.
#include "dispatch/command_table.h"

namespace tarnwick::app {

void register_all_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::app
