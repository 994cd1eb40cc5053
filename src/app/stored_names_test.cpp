// The writers refuse a name they would store that names nothing (empty, or
// holding a control character: a NUL, a line break, DEL), and a deletion that
// finds nothing to delete says so instead of success; neither writes a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::app {
namespace {

using dispatch::CommandReply;
namespace fs = std::filesystem;

// Valid save_provider arguments with one model. Only the name or the model ID varies, so a refusal
// can only come from the field under test.
Json provider_args(const std::string& name, const std::string& model = "m") {
  return {{"providerName", name},
          {"baseUrl", "https://api.example/v1"},
          {"apiType", "openai-completions"},
          {"models", Json::array({{{"id", model}, {"name", "M"}}})}};
}

// A telegram channel that is valid apart from its ID.
Json channel_args(const std::string& id) {
  return {{"channel", {{"id", id}, {"channel_type", "telegram"}, {"enabled", true}, {"config", Json::object()}}}};
}

// A task with a valid command and schedule. Only the name varies.
Json task_input(const std::string& name) { return {{"name", name}, {"command", "hello"}, {"schedule", "0 9 * * *"}}; }

TEST(StoredNames, AreRefusedWhereTheyNameNothingAndDeletionsOfNothingSaySo) {
  testing::ScratchHome home;
  // PATH points at a directory that is never created, so no outside tool can be found or run by
  // any command here.
  testing::EnvFor path("PATH", (home.path() / "no-tools").string());
  testing::AppDispatcher call;
  // Kept as exact text so that each case can check the file byte for byte after a refusal.
  const std::string stored = R"({"agents": {"defaults": {"models": {"p/m": {}}}}, "models": {"providers": {}}})";
  testing::write_text(home.agent_home() / "openclaw.json", stored);
  const std::string jobs = R"({"version": 1, "jobs": [{"id": "j1", "name": "daily"}]})";
  testing::write_text(home.agent_home() / "cron/jobs.json", jobs);
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The length is given because a literal alone would end at the NUL.
  const std::string nul("a\0b", 3);
  // The refused characters include C0 codes, DEL, and the C1 code U+0085 (written as UTF-8 bytes
  // C2 85). Each error names the first offending code point in U+XXXX form.
  const Case cases[] = {
      {"save_provider", provider_args(""), "保存 Provider 失败: Provider 名称不能为空"},
      {"save_provider", provider_args(nul), "保存 Provider 失败: Provider 名称不能包含控制字符 (U+0000)"},
      {"save_provider", provider_args("p\n"), "保存 Provider 失败: Provider 名称不能包含控制字符 (U+000A)"},
      {"save_provider", provider_args("p", "m\x7f"), "保存 Provider 失败: 模型 ID 不能包含控制字符 (U+007F)"},
      {"set_primary_model", {{"modelId", ""}}, "设置主模型失败: 模型 ID 不能为空"},
      {"add_available_model", {{"modelId", "p/\x1b[2J"}}, "添加模型失败: 模型 ID 不能包含控制字符 (U+001B)"},
      {"add_available_model", {{"modelId", "p/\xc2\x85"}}, "添加模型失败: 模型 ID 不能包含控制字符 (U+0085)"},
      {"save_channel_config", channel_args(""), "保存渠道配置失败: 渠道 ID 不能为空"},
      {"save_channel_config", channel_args(nul), "保存渠道配置失败: 渠道 ID 不能包含控制字符 (U+0000)"},
      {"clear_channel_config", {{"channelId", "\t"}}, "清空渠道配置失败: 渠道 ID 不能包含控制字符 (U+0009)"},
      {"create_scheduled_task", {{"input", task_input("")}}, "任务名称不能为空"},
      {"create_scheduled_task", {{"input", task_input("a\rb")}}, "任务名称不能包含控制字符 (U+000D)"},
      {"update_scheduled_task", {{"taskId", "j1"}, {"input", {{"name", nul}}}}, "任务名称不能包含控制字符 (U+0000)"},
      {"delete_provider", {{"providerName", "none"}}, "删除 Provider 失败: Provider none 不存在"},
      {"remove_available_model", {{"modelId", "p/x"}}, "移除模型失败: 模型 p/x 不在可用模型中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const CommandReply r = call(c.command, c.args);
    // When the command wrongly succeeds, its value is printed.
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_EQ(r.error(), c.error);
    // Both stored files must be unchanged after every case: a refusal writes nothing.
    EXPECT_EQ(testing::read_text(home.agent_home() / "openclaw.json"), stored);
    EXPECT_EQ(testing::read_text(home.agent_home() / "cron/jobs.json"), jobs);
  }
  // No case may create the env file either.
  EXPECT_FALSE(fs::exists(home.agent_home() / "env"));
  // What is there is deleted as before.
  EXPECT_EQ(call("add_available_model", {{"modelId", "q/n"}}), CommandReply(Json("模型 q/n 已添加")));
  EXPECT_EQ(call("remove_available_model", {{"modelId", "q/n"}}), CommandReply(Json("模型 q/n 已移除")));
  EXPECT_EQ(call("delete_provider", {{"providerName", "p"}}), CommandReply(Json("Provider p 已删除")));
}

}  // namespace
}  // namespace tarnwick::app
