#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::diagnostics {

// The diagnostics commands: OpenClaw's doctor, the system checks, the system
// information and the AI connection test.
void register_diagnostics_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::diagnostics
