#pragma once
#include "dispatch/command_table.h"

namespace tarnwick {

// The skills commands.
void register_skills_commands(CommandTable& table);

}  // namespace tarnwick
