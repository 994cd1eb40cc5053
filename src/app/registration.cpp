/*
 * Fills one command table with the commands of every area by calling each area's register function
 * in turn. The table is filled in place through the reference. Registration follows the order of
 * the calls here.
 */
#include "app/registration.h"

#include "channels/channel_commands.h"
#include "chat/chat_commands.h"
#include "config/config_commands.h"
#include "cost/cost_commands.h"
#include "diagnostics/diagnostics_commands.h"
#include "environment/environment_commands.h"
#include "gateway/gateway_commands.h"
#include "skills/skills_commands.h"
#include "tasks/tasks_commands.h"
#include "update/app_updater.h"

namespace tarnwick::app {

// The table is not cleared first, so a table that already holds any of these names gets them a
// second time.
void register_all_commands(dispatch::CommandTable& table) {
  update::register_app_updater_commands(table);
  gateway::register_gateway_commands(table);
  environment::register_environment_commands(table);
  diagnostics::register_diagnostics_commands(table);
  config::register_config_commands(table);
  channels::register_channel_commands(table);
  skills::register_skills_commands(table);
  chat::register_chat_commands(table);
  cost::register_cost_commands(table);
  tasks::register_tasks_commands(table);
}

}  // namespace tarnwick::app
