// Secrets written by the configuration commands: kept out of the debug log,
// and the files that receive them left readable by their owner alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"

namespace tarnwick::config {
namespace {

namespace fs = std::filesystem;
using dispatch::CommandReply;
using testing::AppDispatcher;
using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

// What the commands log at debug while `run` runs.
std::string debug_lines(const std::function<void()>& run) {
  // Raises the log level to debug for the run and captures stderr meanwhile, then restores info.
  // An ASSERT inside `run` returns only from the lambda, so capture still ends and the level is
  // still restored.
  log::init(std::string("debug"), std::string("never"));
  ::testing::internal::CaptureStderr();
  run();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  log::init(std::string("info"), std::nullopt);
  return lines;
}

// The document hides secrets in three places: a webhook path, a bot token and an API key. The test
// requires both commands to log the document and keep the base address readable, while no secret
// fragment, including the webhook's numeric path segment, may appear.
TEST(SecretFiles, TheDocumentsDebugLinesShowNoSecret) {
  ScratchHome home;
  AppDispatcher call;
  const Json doc = Json::parse(R"({
    "channels": {"discord": {"enabled": true, "webhookUrl": "https://discord.com/api/webhooks/1234/wh-secret-1"},
                 "telegram": {"botToken": "bot-2"}},
    "models": {"providers": {"p": {"apiKey": "sk-3", "baseUrl": "https://api.example/v1", "models": []}}}})");
  const std::string lines = debug_lines([&] {
    const CommandReply saved = call("save_config", {{"config", doc}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    const CommandReply summary = call("get_ai_config");
    ASSERT_TRUE(summary.has_value()) << summary.error();
  });
  // These presence checks make the absence checks below meaningful, because they prove the content
  // was logged at all.
  EXPECT_NE(lines.find("[保存配置] 配置内容: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("[AI 配置] 配置内容: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("https://api.example/v1"), std::string::npos) << lines;
  for (const char* secret : {"wh-secret-1", "webhooks/1234", "bot-2", "sk-3"}) {
    EXPECT_EQ(lines.find(secret), std::string::npos) << secret << " in " << lines;
  }
}

// A document or env file that was there readable by others is the owner's
// only once a write has put secrets into it, as OpenClaw keeps its own.
TEST(SecretFiles, AWriteOfSecretsLeavesAWideFileOwnerOnly) {
  ScratchHome home;
  AppDispatcher call;
  const fs::path config = home.agent_home() / "openclaw.json";
  const fs::path env = home.agent_home() / "env";
  const fs::path exported = home.path() / "backup.json";
  // Each row pairs a command and its arguments with the file it must leave owner-only.
  struct Case {
    const char* command;
    Json args;
    fs::path file;
  };
  const Case cases[] = {
      {"save_config", {{"config", {{"models", {{"providers", {{"p", {{"apiKey", "sk-1"}}}}}}}}}}, config},
      {"save_provider",
       {{"providerName", "p"},
        {"baseUrl", "https://api.example/v1"},
        {"apiKey", "sk-2"},
        {"apiType", "openai-completions"},
        {"models", Json::array()}},
       config},
      {"get_or_create_gateway_token", Json::object(), config},
      {"save_env_value", {{"key", "OPENAI_API_KEY"}, {"value", "sk-3"}}, env},
      {"clear_channel_config", {{"channelId", "telegram"}}, env},
      {"export_config", {{"path", exported.string()}}, exported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // All rows share one home, so a file an earlier row created is reused. A missing file is
    // seeded, with one export line for the env file and an empty object for the rest, so that
    // there is a file to widen.
    if (!fs::exists(c.file)) write_text(c.file, c.file == env ? "export A=\"1\"" : "{}");
    // Mode 0644 lets group and others read; after the command only owner read and write may
    // remain.
    fs::permissions(c.file, fs::perms(0644));
    const CommandReply r = call(c.command, c.args);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(fs::status(c.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  // The env value was appended after the seeded line, and clearing a channel afterwards kept both
  // lines.
  EXPECT_NE(read_text(env).find("export A=\"1\"\nexport OPENAI_API_KEY=\"sk-3\""), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::config
