// Every command that names a thing by an argument (an id, a name, a type, a
// path, a version, a checksum) refuses a huge one with an error of a few
// hundred bytes, whatever it quotes of the value, through the program's own
// command table. (Answers of success that name what they did, "{} 配置已清空",
// are not errors.) The table of cases is checked against the command list and
// against the arguments the handlers decode, so that neither a new command nor
// a new argument of an old one goes untried.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/command_names.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"

namespace tarnwick::app {
namespace {

using dispatch::CommandReply;

// The size from which a text counts as huge: 10 << 20 = 10,485,760 bytes, about 5,000 times the
// 2,048-byte limit that errors are held to below.
constexpr std::size_t k_huge = 10u << 20;

// Whether a value holds a huge text anywhere (a member's name included).
bool holds_huge(const Json& v) {
  // A string is huge at k_huge bytes or more, so huge_path, five bytes longer than huge, counts
  // too.
  if (v.is_string()) return v.get_ref<const std::string&>().size() >= k_huge;
  // Object member names are checked as well as values, since save_config, save_agent_settings and
  // save_channel_config are given a huge key.
  if (v.is_object()) {
    return std::ranges::any_of(v.items(),
                               [](const auto& m) { return m.key().size() >= k_huge || holds_huge(m.value()); });
  }
  // Arrays are searched element by element; numbers, booleans and null are never huge.
  return v.is_array() && std::ranges::any_of(v, holds_huge);
}

// The commands whose handlers take no argument that can hold text: nothing of
// theirs is tried here (several start installers or reach the network).
const std::set<std::string, std::less<>> k_without_text = {
    "get_app_version",
    "check_app_update",
    "start_service",
    "restart_service",
    "stop_service",
    "get_service_status",
    "get_openclaw_version",
    "check_openclaw_installed",
    "get_openclaw_dashboard_url",
    "get_recent_logs",
    "clear_logs",
    "check_environment",
    "check_openclaw_update",
    "install_nodejs",
    "install_openclaw",
    "uninstall_openclaw",
    "update_openclaw",
    "init_openclaw_config",
    "run_doctor",
    "run_system_diagnostics",
    "get_system_info",
    "test_ai_connection",
    "get_config",
    "validate_openclaw_config",
    "get_official_providers",
    "get_ai_providers",
    "get_or_create_gateway_token",
    "get_dashboard_url",
    "get_ai_config",
    "get_channels_config",
    "check_feishu_plugin",
    "install_feishu_plugin",
    "get_installed_skills",
    "check_clawhub_installed",
    "install_clawhub",
    "uninstall_clawhub",
    "get_global_skills_config",
    "get_chat_sessions",
    "get_cost_optimizations",
    "get_provider_costs",
    "get_budget_config",
    "get_budget_alerts",
    "get_scheduled_tasks",
    "get_task_stats",
};

// The test first checks that the case table and k_without_text together cover the command list,
// then runs every case while a watcher records which text arguments the handlers decode, and
// finally requires each recorded argument to have been given huge.
TEST(HugeArguments, AreQuotedInErrorsOnlyInPart) {
  testing::ScratchHome home;
  // No outside tool is found, and the commands' log lines are not written.
  testing::EnvFor path("PATH", (home.path() / "no-tools").string());
  // Logging stays off while the cases run and is set back to info at the end of the test.
  log::init(std::string("off"), std::nullopt);
  testing::AppDispatcher call;
  // One 10 MiB string serves both as a value and, through get<std::string>(), as a member name.
  const Json huge = std::string(k_huge, 'x');
  // An absolute path under /tmp whose length is over k_huge.
  const Json huge_path = "/tmp/" + std::string(k_huge, 'x');
  const std::string package = (home.path() / "update.zip").string();
  // A readable file whose contents cannot match the huge checksum, so the second
  // validate_app_update case gets past opening the file and only the checksum argument is huge.
  testing::write_text(package, "not the package the checksum names");
  // An ordinary model entry, so that in the second save_provider case only apiType is huge.
  const Json model = {{"id", "m"}, {"name", "m"}};
  // Only the preferred model names are huge; the limits and thresholds are ordinary numbers, so
  // the huge text sits two levels down inside the config argument.
  const Json budget_models = {{"primary", huge}, {"fallback", huge}, {"costThreshold", 0.1}};
  const Json budget = {
      {"dailyLimit", 1},         {"weeklyLimit", 5},     {"monthlyLimit", 20},    {"warningThreshold", 80},
      {"criticalThreshold", 95}, {"enableAlerts", true}, {"autoOptimize", false}, {"preferredModels", budget_models}};
  // Every text field of a task is huge at once; enabled is the only ordinary one.
  const Json task = {{"name", huge},        {"command", huge},     {"schedule", huge},
                     {"description", huge}, {"payloadKind", huge}, {"enabled", true}};
  // A jobs document with a huge name and cron expression; once dumped it is itself longer than
  // k_huge, so its config argument counts as huge.
  const Json tasks_file = {
      {"version", 1},
      {"jobs", Json::array({{{"id", "a"}, {"name", huge}, {"schedule", {{"kind", "cron"}, {"expr", huge}}}}})}};
  struct Case {
    const char* command;
    Json args;
  };
  // A command appears more than once when a huge value in one argument could refuse the call
  // before another argument is read; each repeat gives ordinary values to the earlier arguments so
  // that the later one is reached.
  const Case cases[] = {
      {"download_app_update", {{"version", huge}, {"downloadUrl", "https://example.invalid/u.zip"}}},
      {"download_app_update", {{"version", "1.0.0"}, {"downloadUrl", huge}}},
      {"validate_app_update", {{"filePath", huge_path}, {"expectedChecksum", huge}}},
      {"validate_app_update", {{"filePath", package}, {"expectedChecksum", huge}}},
      {"apply_app_update", {{"zipPath", huge_path}}},
      {"check_port_in_use", {{"port", huge}}},
      {"get_logs", {{"lines", huge}}},
      {"open_install_terminal", {{"installType", huge}}},
      {"test_channel", {{"channelType", huge}}},
      {"start_channel_login", {{"channelType", huge}}},
      {"get_env_value", {{"key", huge}}},
      {"save_env_value", {{"key", huge}, {"value", "v"}}},
      {"save_env_value", {{"key", "K"}, {"value", huge}}},
      {"import_config", {{"path", huge_path}, {"preview", true}}},
      {"export_config", {{"path", huge_path}}},
      {"save_config", {{"config", {{huge.get<std::string>(), huge}}}}},
      {"save_agent_settings", {{"changes", {{huge.get<std::string>(), huge}}}}},
      {"save_agent_settings", {{"changes", {{"agents.defaults.model.primary", huge}}}}},
      {"save_provider",
       {{"providerName", huge}, {"baseUrl", huge}, {"apiKey", huge}, {"apiType", huge}, {"models", Json::array()}}},
      {"save_provider",
       {{"providerName", "p"},
        {"baseUrl", "https://example.invalid/v1"},
        {"apiType", huge},
        {"models", Json::array({model})}}},
      {"save_provider",
       {{"providerName", "p"},
        {"baseUrl", "https://example.invalid/v1"},
        {"apiType", "openai-completions"},
        {"models", Json::array({{{"id", huge}, {"name", huge}, {"api", huge}, {"input", Json::array({huge})}}})}}},
      {"save_provider",
       {{"providerName", "p"},
        {"baseUrl", "https://example.invalid/v1"},
        {"apiType", "openai-completions"},
        {"models", Json::array({{{"id", "m"}, {"name", "m"}, {"input", Json::array({huge})}}})}}},
      {"delete_provider", {{"providerName", huge}}},
      {"set_primary_model", {{"modelId", huge}}},
      {"add_available_model", {{"modelId", huge}}},
      {"remove_available_model", {{"modelId", huge}}},
      {"clear_channel_config", {{"channelId", huge}}},
      {"save_channel_config",
       {{"channel",
         {{"id", huge}, {"channel_type", huge}, {"enabled", true}, {"config", {{huge.get<std::string>(), huge}}}}}}},
      {"get_marketplace_skills", {{"limit", huge}}},
      {"uninstall_skill", {{"skillId", huge}}},
      {"install_skill", {{"skillName", huge}, {"force", true}}},
      {"toggle_skill_enabled", {{"skillId", huge}, {"enabled", true}}},
      {"chat_with_agent",
       {{"req", {{"message", huge}, {"session_id", huge}, {"agent_id", huge}, {"thinking", huge}, {"local", true}}}}},
      {"get_chat_history", {{"sessionId", huge}}},
      {"delete_chat_session", {{"sessionId", huge}}},
      {"get_cost_summary", {{"period", huge}}},
      {"get_cost_summary", {{"period", "custom"}, {"startDate", huge}, {"endDate", huge}}},
      {"get_cost_summary", {{"period", "month"}, {"exportPath", huge_path}, {"exportFormat", huge}}},
      {"get_cost_summary", {{"period", "month"}, {"exportPath", huge_path}, {"exportFormat", "csv"}}},
      {"get_cost_analytics", {{"period", huge}, {"days", 7}}},
      {"apply_cost_optimization", {{"optimizationId", huge}}},
      {"save_budget_config", {{"config", budget}}},
      {"acknowledge_budget_alert", {{"alertId", huge}}},
      {"create_scheduled_task", {{"input", task}}},
      {"update_scheduled_task", {{"taskId", huge}, {"input", {{"name", "n"}}}}},
      {"update_scheduled_task", {{"taskId", "t"}, {"input", task}}},
      {"delete_scheduled_task", {{"taskId", huge}}},
      {"enable_scheduled_task", {{"taskId", huge}}},
      {"disable_scheduled_task", {{"taskId", huge}}},
      {"duplicate_scheduled_task", {{"taskId", huge}}},
      {"trigger_scheduled_task", {{"taskId", huge}}},
      {"stop_running_task", {{"taskId", huge}}},
      {"get_task_next_run", {{"taskId", huge}}},
      {"get_task_executions", {{"query", {{"task_id", huge}, {"status", huge}}}}},
      {"validate_cron_expression", {{"expression", huge}}},
      {"export_scheduled_tasks", {{"taskIds", Json::array({huge})}}},
      {"export_scheduled_tasks", {{"taskIds", nullptr}, {"path", huge_path}}},
      {"import_scheduled_tasks", {{"config", huge}}},
      {"import_scheduled_tasks", {{"config", tasks_file.dump()}}},
      {"import_scheduled_tasks", {{"config", ""}, {"path", huge_path}}},
  };

  // Every command of the list is tried here or takes no text.
  std::set<std::string, std::less<>> tried;
  // Each command named by at least one case.
  for (const auto& c : cases) tried.emplace(c.command);
  for (const auto& name : dispatch::command_names()) {
    // The two bools must differ: a command found in both sets, or in neither, fails here.
    EXPECT_NE(tried.contains(name.name), k_without_text.contains(name.name))
        << name.name << ": a command of the list belongs to exactly one of the case table and the list without text";
  }
  // The loop above only goes over the command list, so a name in k_without_text that is no longer
  // a command is caught here instead.
  for (const auto& name : k_without_text) EXPECT_TRUE(dispatch::is_known_command(name)) << name;

  // The lock guards decoded against calls to the watcher made from threads other than the test's
  // own.
  std::mutex decoded_mutex;
  std::set<std::pair<std::string, std::string>> decoded;  // command, key of a text argument
  // Every argument a handler decodes is reported; only those that may hold text are recorded,
  // keyed by command and argument name.
  dispatch::watch_decoded_arguments([&](const dispatch::DecodedArgument& a) {
    if (!a.may_hold_text) return;
    const std::scoped_lock lock(decoded_mutex);
    decoded.emplace(a.command, a.key);
  });
  // Only top-level argument names go in here, so a huge field nested inside input or req counts
  // under input or req.
  std::set<std::pair<std::string, std::string>> given_huge;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    for (const auto& [key, value] : c.args.items()) {
      if (holds_huge(value)) given_huge.emplace(c.command, key);
    }
    const CommandReply r = call(c.command, c.args);
    if (!r) {
      // A refusal must stay under 2,048 bytes; on failure only its first 300 bytes are printed, so
      // the test's output is not 10 MiB.
      EXPECT_LT(r.error().size(), 2048u) << r.error().substr(0, 300);
    } else if (r->is_object() && r->value("success", true) == false) {
      // A failure told inside its result record.
      for (const char* text : {"message", "error"}) EXPECT_LT(r->value(text, Json()).dump().size(), 2048u) << text;
    }
  }
  // The empty callback stops the recording, so the unknown-command call below adds nothing to
  // decoded.
  dispatch::watch_decoded_arguments({});
  // Every argument that can hold text, of every command tried, came huge in one of its cases.
  for (const auto& [command, key] : decoded) {
    // For example, if a handler began decoding a new text argument that no case gives huge, its
    // pair would be in decoded but not in given_huge, and this check fails.
    EXPECT_TRUE(given_huge.contains({command, key})) << command << " decodes `" << key << "`, never given huge here";
  }

  // A command name of k_huge bytes that names no command must also be refused with a short error.
  const CommandReply unknown = call(std::string(k_huge, 'y'));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_LT(unknown.error().size(), 2048u);
  // Logging goes back to info for the tests that follow.
  log::init(std::string("info"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::app
