#include "config/openclaw_verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/process_info.h"
#include "shell/awaited_runners.h"
#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::config {
namespace {

TEST(OpenClawVerdict, ReadsTheValidatorsAnswerWhereverItStands) {
  struct Case {
    std::string_view output;
    std::optional<std::string> error;  // none: valid
  };
  const Case cases[] = {
      {R"({"valid":true,"path":"/x.json"})", std::nullopt},
      // A warning line ahead of the answer.
      {"[plugins] warn: {odd}\n{\"valid\":true}", std::nullopt},
      {R"({"valid": false, "path": "/x.json", "issues": [
          {"path": "gateway.port", "message": "Invalid input: expected number, received string"},
          {"path": "", "message": "Unrecognized key: \"x\""}]})",
       "配置校验未通过:\ngateway.port: Invalid input: expected number, received string\nUnrecognized key: \"x\""},
      {R"({"valid": false})", "配置校验未通过:\nOpenClaw 认为此配置无效"},
      // Not the validator's answer: what the runner said.
      {"  找不到 openclaw 命令  ", "配置校验失败: 找不到 openclaw 命令"},
      {"", "配置校验失败: OpenClaw 没有给出校验结果"},
      {R"({"ok": true})", "配置校验失败: {\"ok\": true}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const auto v = verdict_from_output(c.output);
    if (!c.error) {
      EXPECT_TRUE(v.has_value()) << v.error();
    } else {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), *c.error);
    }
  }
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An `openclaw` where Tarnwick looks for a per-user install, running `body`.
void standin_openclaw(const testing::ScratchHome& home, const std::string& body) {
  const auto bin = home.path() / ".npm-global/bin/openclaw";
  testing::write_text(bin, "#!/bin/bash\n" + body + "\n");
  std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
}

TEST(OpenClawVerdictDeathTest, ACandidateLeftByAKilledValidationIsGoneAfterTheNextSave) {
  // The child forks from here, so that it writes into this test's scratch home.
  ::testing::FLAGS_gtest_death_test_style = "fast";
  testing::ScratchHome home;
  const auto agent_home = home.agent_home();
  testing::write_text(agent_home / "openclaw.json", R"({"gateway": {"mode": "local", "auth": {"token": "secret"}}})");
  // Killed while OpenClaw checks the candidate: its validator ends the program.
  standin_openclaw(home, "kill -KILL $PPID");
  EXPECT_EXIT(
      {
        static_cast<void>(shell::run_here(validate_config_text(R"({"gateway": {"auth": {"token": "secret"}}})")));
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_EQ(names_in(agent_home).size(), 2U) << "the killed run's copy is there until a later write";

  standin_openclaw(home, R"(echo '{"valid": true}')");
  const auto saved =
      shell::run_here(edit_openclaw_config_validated([](Document& doc) -> std::expected<void, std::string> {
        doc["logging"] = {{"level", "debug"}};
        return {};
      }));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(names_in(agent_home), std::vector<std::string>{"openclaw.json"});
  // A refused candidate leaves nothing either.
  standin_openclaw(home, R"(echo '{"valid": false}'; exit 1)");
  EXPECT_FALSE(shell::run_here(validate_config_text("{}")).has_value());
  EXPECT_EQ(names_in(agent_home), std::vector<std::string>{"openclaw.json"});
}

// A validator that never answers: the edit that waits for it is refused in
// words once its limit has passed, the validator's process is ended, and the
// edits of the document queued behind it (the gateway token here) go on.
TEST(OpenClawVerdict, AValidatorThatNeverAnswersHoldsTheDocumentOnlyForItsLimit) {
  testing::ScratchHome home;
  const auto document = home.agent_home() / "openclaw.json";
  const std::string before = R"({"logging": {"level": "info"}})";
  testing::write_text(document, before);
  const auto pid_file = home.path() / "validator.pid";
  standin_openclaw(home, "if [ \"$1 $2\" = \"config validate\" ]; then echo $$ > \"" + pid_file.string() +
                             ".new\"; mv \"" + pid_file.string() + ".new\" \"" + pid_file.string() +
                             "\"; exec sleep 100000; fi");
  std::expected<void, std::string> refused;
  std::thread edit([&] {
    refused = shell::run_here(edit_openclaw_config_validated(
        [](Document& doc) -> std::expected<void, std::string> {
          doc["logging"]["level"] = "debug";
          return {};
        },
        std::chrono::seconds(2)));
  });
  while (!std::filesystem::exists(pid_file)) std::this_thread::yield();
  // Behind the validation in the document's queue.
  testing::AppDispatcher app;
  const dispatch::CommandReply token = app("get_or_create_gateway_token");
  edit.join();
  ASSERT_TRUE(token.has_value()) << token.error();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "配置校验失败: OpenClaw 的配置校验 2 秒内没有结束，已停止；配置未修改");
  EXPECT_FALSE(platform::process_running(static_cast<std::uint32_t>(std::stoul(testing::read_text(pid_file)))));
  EXPECT_EQ(Json::parse(testing::read_text(document))["logging"]["level"], "info");
}

}  // namespace
}  // namespace tarnwick::config
