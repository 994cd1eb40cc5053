#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::chat {

// The chat commands: the message to the agent, the sessions and their transcripts.
void register_chat_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::chat
