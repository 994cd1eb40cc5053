#pragma once
#include "dispatch/command_table.h"

namespace tarnwick {

// The chat commands: the message to the agent, the sessions and their transcripts.
void register_chat_commands(CommandTable& table);

}  // namespace tarnwick
