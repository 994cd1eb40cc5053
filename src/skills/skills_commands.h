#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::skills {

// The skills commands.
void register_skills_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::skills
