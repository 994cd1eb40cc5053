#include "app/registration.h"

namespace tarnwick {

void register_all_commands(CommandTable& table) {
  register_app_updater_commands(table);
  register_gateway_commands(table);
  register_channel_test_commands(table);
  register_config_commands(table);
  register_channel_config_commands(table);
  register_skills_commands(table);
  register_chat_commands(table);
  register_tasks_commands(table);
}

}  // namespace tarnwick
