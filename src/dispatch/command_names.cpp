/*
 * Lists every command the page may call, paired with the area it belongs to, in one constant
 * table. command_names returns the table as a span. command_area searches it linearly by exact
 * name, and is_known_command is built on that search.
 */
#include "dispatch/command_names.h"

#include <algorithm>

namespace tarnwick::dispatch {
namespace {

// Entries are returned in the order written here. Because the search is linear, if a name appeared
// twice only its first entry would ever be found. An entry's area comes from its own field and not
// from the heading comment above it: test_channel sits under the diagnostics heading yet answers
// "channels".
constexpr CommandName k_names[] = {
    // the program's own version and update
    {"get_app_version", "update"},
    {"check_app_update", "update"},
    {"download_app_update", "update"},
    {"validate_app_update", "update"},
    {"apply_app_update", "update"},
    // gateway service
    {"start_service", "gateway"},
    {"restart_service", "gateway"},
    {"stop_service", "gateway"},
    {"get_service_status", "gateway"},
    {"get_openclaw_version", "gateway"},
    {"check_openclaw_installed", "gateway"},
    {"check_port_in_use", "gateway"},
    {"get_openclaw_dashboard_url", "gateway"},
    {"get_logs", "gateway"},
    {"get_recent_logs", "gateway"},
    {"clear_logs", "gateway"},
    // local environment: checks and installers
    {"check_environment", "environment"},
    {"check_openclaw_update", "environment"},
    {"install_nodejs", "environment"},
    {"install_openclaw", "environment"},
    {"uninstall_openclaw", "environment"},
    {"update_openclaw", "environment"},
    {"init_openclaw_config", "environment"},
    {"open_install_terminal", "environment"},
    // diagnostics
    {"run_doctor", "diagnostics"},
    {"run_system_diagnostics", "diagnostics"},
    {"get_system_info", "diagnostics"},
    {"test_ai_connection", "diagnostics"},
    {"test_channel", "channels"},
    {"start_channel_login", "channels"},
    // agent configuration and skills
    {"get_config", "config"},
    {"save_config", "config"},
    {"get_env_value", "config"},
    {"save_env_value", "config"},
    {"import_config", "config"},
    {"export_config", "config"},
    {"validate_openclaw_config", "config"},
    {"get_official_providers", "config"},
    {"get_ai_providers", "config"},
    {"get_or_create_gateway_token", "config"},
    {"get_dashboard_url", "config"},
    {"save_provider", "config"},
    {"delete_provider", "config"},
    {"set_primary_model", "config"},
    {"add_available_model", "config"},
    {"remove_available_model", "config"},
    {"get_ai_config", "config"},
    {"get_channels_config", "channels"},
    {"save_channel_config", "channels"},
    {"clear_channel_config", "channels"},
    {"check_feishu_plugin", "channels"},
    {"install_feishu_plugin", "channels"},
    {"save_agent_settings", "config"},
    {"get_installed_skills", "skills"},
    {"uninstall_skill", "skills"},
    {"check_clawhub_installed", "skills"},
    {"install_clawhub", "skills"},
    {"uninstall_clawhub", "skills"},
    {"install_skill", "skills"},
    {"get_marketplace_skills", "skills"},
    {"get_global_skills_config", "skills"},
    {"toggle_skill_enabled", "skills"},
    // conversations and cost
    {"chat_with_agent", "chat"},
    {"get_chat_sessions", "chat"},
    {"get_chat_history", "chat"},
    {"delete_chat_session", "chat"},
    {"get_cost_summary", "cost"},
    {"get_cost_analytics", "cost"},
    {"get_cost_optimizations", "cost"},
    {"apply_cost_optimization", "cost"},
    {"get_provider_costs", "cost"},
    {"get_budget_config", "cost"},
    {"save_budget_config", "cost"},
    {"get_budget_alerts", "cost"},
    {"acknowledge_budget_alert", "cost"},
    // scheduled tasks
    {"get_scheduled_tasks", "tasks"},
    {"create_scheduled_task", "tasks"},
    {"update_scheduled_task", "tasks"},
    {"delete_scheduled_task", "tasks"},
    {"enable_scheduled_task", "tasks"},
    {"disable_scheduled_task", "tasks"},
    {"duplicate_scheduled_task", "tasks"},
    {"trigger_scheduled_task", "tasks"},
    {"stop_running_task", "tasks"},
    {"get_task_executions", "tasks"},
    {"get_task_next_run", "tasks"},
    {"get_task_stats", "tasks"},
    {"validate_cron_expression", "tasks"},
    {"export_scheduled_tasks", "tasks"},
    {"import_scheduled_tasks", "tasks"},
};

}  // namespace

// The span views the static constant table, so it stays valid for the whole run, and callers see
// the entries in table order.
std::span<const CommandName> command_names() { return k_names; }

// Deriving this from command_area means the two can never disagree about which names exist.
bool is_known_command(std::string_view name) { return command_area(name).has_value(); }

// For example, "run_doctor" gives "diagnostics", while an unknown name or a different case such as
// "Run_Doctor" gives nullopt, since names are compared as exact strings.
std::optional<std::string_view> command_area(std::string_view name) {
  // The projection compares each entry's name field with the given view and stops at the first
  // match.
  const auto it = std::ranges::find(k_names, name, &CommandName::name);
  if (it == std::ranges::end(k_names)) return std::nullopt;
  // The returned view refers to the table's literal, which lives for the whole program.
  return it->area;
}

}  // namespace tarnwick::dispatch
