// Every command that names a thing by an argument (an id, a name, a type, a
// path, a version) refuses a huge one with an error of a few hundred bytes,
// whatever it quotes of the value, through the program's own command table.
// (Answers of success that name what they did, "{} 配置已清空", are not errors.)
#include <gtest/gtest.h>

#include <string>

#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"

namespace tarnwick::app {
namespace {

using dispatch::CommandReply;

TEST(HugeArguments, AreQuotedInErrorsOnlyInPart) {
  testing::ScratchHome home;
  // No outside tool is found, and the commands' log lines are not written.
  testing::EnvFor path("PATH", (home.path() / "no-tools").string());
  log::init(std::string("off"), std::nullopt);
  testing::AppDispatcher call;
  const Json huge = std::string(10u << 20, 'x');
  const Json huge_path = "/tmp/" + std::string(10u << 20, 'x');
  struct Case {
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"download_app_update", {{"version", huge}, {"downloadUrl", "https://example.invalid/u.zip"}}},
      {"validate_app_update", {{"filePath", huge_path}, {"expectedChecksum", huge}}},
      {"apply_app_update", {{"zipPath", huge_path}}},
      {"check_port_in_use", {{"port", huge}}},
      {"get_logs", {{"lines", huge}}},
      {"open_install_terminal", {{"installType", huge}}},
      {"test_channel", {{"channelType", huge}}},
      {"start_channel_login", {{"channelType", huge}}},
      {"save_env_value", {{"key", huge}, {"value", "v"}}},
      {"import_config", {{"path", huge_path}}},
      {"export_config", {{"path", huge_path}}},
      {"clear_channel_config", {{"channelId", huge}}},
      {"save_channel_config",
       {{"channel", {{"id", huge}, {"channel_type", huge}, {"enabled", true}, {"config", Json::object()}}}}},
      {"get_marketplace_skills", {{"limit", huge}}},
      {"uninstall_skill", {{"skillId", huge}}},
      {"install_skill", {{"skillName", huge}}},
      {"toggle_skill_enabled", {{"skillId", huge}, {"enabled", true}}},
      {"get_chat_history", {{"sessionId", huge}}},
      {"delete_chat_session", {{"sessionId", huge}}},
      {"get_cost_summary", {{"period", huge}}},
      {"get_cost_summary", {{"period", "custom"}, {"startDate", huge}, {"endDate", huge}}},
      {"get_cost_analytics", {{"period", huge}, {"days", 7}}},
      {"apply_cost_optimization", {{"optimizationId", huge}}},
      {"acknowledge_budget_alert", {{"alertId", huge}}},
      {"update_scheduled_task", {{"taskId", huge}, {"input", {{"name", "n"}}}}},
      {"delete_scheduled_task", {{"taskId", huge}}},
      {"enable_scheduled_task", {{"taskId", huge}}},
      {"disable_scheduled_task", {{"taskId", huge}}},
      {"duplicate_scheduled_task", {{"taskId", huge}}},
      {"trigger_scheduled_task", {{"taskId", huge}}},
      {"stop_running_task", {{"taskId", huge}}},
      {"get_task_next_run", {{"taskId", huge}}},
      {"get_task_executions", {{"query", {{"task_id", huge}}}}},
      {"validate_cron_expression", {{"expression", huge}}},
      {"export_scheduled_tasks", {{"taskIds", Json::array({huge})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandReply r = call(c.command, c.args);
    if (!r) {
      EXPECT_LT(r.error().size(), 2048u) << r.error().substr(0, 300);
    } else if (r->is_object() && r->value("success", true) == false) {
      // A failure told inside its result record.
      for (const char* text : {"message", "error"}) EXPECT_LT(r->value(text, Json()).dump().size(), 2048u) << text;
    }
  }
  const CommandReply unknown = call(std::string(10u << 20, 'y'));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_LT(unknown.error().size(), 2048u);
  log::init(std::string("info"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::app
