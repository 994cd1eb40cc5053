#pragma once
// Each subsystem registers its commands from its own files.
#include "dispatch/command_table.h"

namespace tarnwick {
void register_app_updater_commands(CommandTable& table);  // src/shell
void register_gateway_commands(CommandTable& table);      // src/gateway
void register_channel_test_commands(CommandTable& table);  // src/gateway
void register_config_commands(CommandTable& table);       // src/config
void register_channel_config_commands(CommandTable& table);  // src/config
void register_skills_commands(CommandTable& table);       // src/skills
void register_chat_commands(CommandTable& table);         // src/chat
void register_tasks_commands(CommandTable& table);        // src/tasks
}  // namespace tarnwick
