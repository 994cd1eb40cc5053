// The environment checks, the first configuration and the diagnostics against
// the real OpenClaw, in a scratch home; the AI test talks to our stand-in
// model server on 127.0.0.1.
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "environment/environment.h"
#include "environment/installers.h"
#include "shell/runners.h"
#include "support/black_hole_proxy.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

using testing::install_peers;
using testing::ModelServer;
using testing::ScratchHome;

TEST(Environment, FindsThePeersAndReportsReady) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  testing::AppDispatcher invoke;
  const CommandReply status = invoke("check_environment");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->size(), 8u);
  EXPECT_TRUE((*status)["node_version"].get<std::string>().starts_with("v24.")) << status->dump();
  EXPECT_EQ((*status)["node_version_ok"], true);
  EXPECT_TRUE((*status)["openclaw_version"].get<std::string>().starts_with("OpenClaw 2026.3.13")) << status->dump();
  EXPECT_EQ((*status)["config_dir_exists"], false);
  EXPECT_EQ((*status)["ready"], true);
  EXPECT_EQ((*status)["os"], "linux");
}

TEST(Environment, FirstConfigurationLeavesADocumentOpenClawAccepts) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  const environment::InstallResult r = environment::init_openclaw_config();
  ASSERT_TRUE(r.success) << r.message << ": " << r.error.value_or("");
  EXPECT_EQ(r.message, "配置初始化成功！");
  for (const char* sub : {"agents/main/sessions", "agents/main/agent", "credentials"}) {
    EXPECT_TRUE(std::filesystem::is_directory(home.agent_home() / sub)) << sub;
  }
  const auto file = home.agent_home() / "openclaw.json";
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const Json doc = Json::parse(testing::read_text(file));
  EXPECT_EQ(doc["gateway"]["mode"], "local");
  EXPECT_TRUE(doc.contains("meta")) << doc.dump();
  const auto valid = shell::run_openclaw({"config", "validate"});
  EXPECT_TRUE(valid.has_value()) << valid.error();

  // Again over what is there: still fine.
  EXPECT_TRUE(environment::init_openclaw_config().success);
}

TEST(Diagnostics, DoctorListsItsChecksWithOpenClawsOwnLast) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  testing::write_text(home.agent_home() / "env", "export OPENAI_API_KEY=\"sk-x\"\n");
  ASSERT_TRUE(environment::init_openclaw_config().success);
  testing::AppDispatcher invoke;
  const CommandReply checks = invoke("run_doctor");
  ASSERT_TRUE(checks) << checks.error();
  ASSERT_EQ(checks->size(), 5u) << checks->dump(2);
  std::vector<std::string> names;
  for (const auto& c : *checks) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"OpenClaw 安装", "Node.js", "配置文件", "环境变量", "OpenClaw Doctor"}));
  // Each check tells what it covers, for the testing page's three counters.
  std::vector<std::string> categories;
  for (const auto& c : *checks) categories.push_back(c["category"]);
  EXPECT_EQ(categories, (std::vector<std::string>{"core", "core", "core", "ai", "network"}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*checks)[i]["passed"], true) << (*checks)[i].dump();
  EXPECT_TRUE((*checks)[1]["message"].get<std::string>().starts_with("v24.")) << checks->dump(2);
  // OpenClaw's doctor prints its report; its text is the check's message.
  EXPECT_FALSE((*checks)[4]["message"].get<std::string>().empty());
  EXPECT_EQ((*checks)[4]["suggestion"], nullptr);
  // The same report read into its boxes, and as plain text without the frame.
  const Json& report = (*checks)[4]["report"];
  EXPECT_FALSE(report["findings"].empty()) << (*checks)[4]["message"].get<std::string>();
  for (const auto& finding : report["findings"])
    EXPECT_FALSE(finding["title"].get<std::string>().empty()) << finding.dump();
  EXPECT_EQ(report["plain"].get<std::string>().find("│"), std::string::npos) << report["plain"].get<std::string>();

  // Without OpenClaw: four checks, the first failed with what to run.
  ::setenv("PATH", peers.node_bin_dir.c_str(), 1);
  std::filesystem::remove(home.path() / ".local/bin/openclaw");
  const auto without = diagnostics::run_doctor();
  ASSERT_EQ(without.size(), 4u);
  EXPECT_FALSE(without[0].passed);
  EXPECT_EQ(without[0].suggestion, "运行: npm install -g openclaw");
}

TEST(Diagnostics, SystemInfoNamesTheToolsFound) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  const Json info = diagnostics::get_system_info();
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["openclaw_installed"], true);
  EXPECT_EQ(info["openclaw_path"], "openclaw");
  EXPECT_TRUE(info["openclaw_version"].get<std::string>().ends_with("\n"));  // unchanged
  EXPECT_TRUE(info["node_version"].get<std::string>().starts_with("v24."));
  EXPECT_EQ(info["config_dir"], home.agent_home().string());
}

class AiConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_PEERS(peers);
    install_peers(home, peers);
    testing::write_model_config(home.agent_home(), server);
    // The user's own chat, which the test must leave as it is.
    sessions = home.agent_home() / "agents/main/sessions";
    testing::write_text(sessions / "sessions.json", k_index);
    testing::write_text(sessions / "s-user.jsonl", k_user_transcript);
  }
  // What the sessions folder holds besides the user's chat (and the lock file
  // with which we write its index).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
      const std::string name = entry.path().filename().string();
      if (name != "sessions.json" && name != "s-user.jsonl" && !name.ends_with(".tarnwick.lock")) names.push_back(name);
    }
    return names;
  }
  void expect_nothing_left() const {
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Json::parse(testing::read_text(sessions / "sessions.json")), Json::parse(k_index));
    EXPECT_EQ(testing::read_text(sessions / "s-user.jsonl"), k_user_transcript);
  }
  static constexpr const char* k_index =
      R"({"agent:main:main":{"sessionId":"s-user","updatedAt":1700000000000,"label":"mine"}})";
  static constexpr const char* k_user_transcript =
      R"({"type":"message","id":"m1","message":{"role":"user","content":"hello"}})"
      "\n";
  ScratchHome home;
  ModelServer server;
  std::filesystem::path sessions;
};

TEST_F(AiConnection, AnswersWithTheModelsReplyAndItsLatency) {
  server.reply_in_pieces({"O", "K"});
  testing::AppDispatcher invoke;
  const CommandReply r = invoke("test_ai_connection");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["success"], true) << r->dump(2);
  EXPECT_EQ((*r)["response"], "OK");
  EXPECT_EQ((*r)["error"], nullptr);
  EXPECT_EQ((*r)["provider"], "current");
  EXPECT_EQ((*r)["model"], "default");
  EXPECT_GT((*r)["latency_ms"].get<std::uint64_t>(), 0u);

  // The agent asked our server, with the configured key, for the configured model.
  const auto asked = server.completions();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].headers.at("authorization"), std::string("Bearer ") + ModelServer::k_api_key);
  const Json body = asked[0].json();
  EXPECT_EQ(body["model"], ModelServer::k_model);
  EXPECT_NE(asked[0].body.find("回复 OK"), std::string::npos);
  // The turn ran apart from the user's chat, whose history the model did not see,
  // and nothing of it is left: no session entry, no transcript.
  EXPECT_EQ(asked[0].body.find("hello"), std::string::npos);
  expect_nothing_left();
  const CommandReply listed = invoke("get_chat_sessions");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 1u) << listed->dump();
}

TEST_F(AiConnection, AProviderThatNeverAnswersIsAFailureWithOpenClawsMessage) {
  // Connections are taken and never answered; OpenClaw gives up after its
  // turn time-out, prints its message and exits 0.
  testing::BlackHoleProxy silent;
  testing::write_model_config(
      home.agent_home(), server,
      {{"models", {{"providers", {{ModelServer::k_provider, {{"baseUrl", silent.url() + "/v1"}}}}}}},
       {"agents", {{"defaults", {{"timeoutSeconds", 3}}}}}});
  testing::AppDispatcher invoke;
  const CommandReply r = invoke("test_ai_connection");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["success"], false) << r->dump(2);
  EXPECT_EQ((*r)["response"], nullptr);
  ASSERT_TRUE((*r)["error"].is_string()) << r->dump(2);
  EXPECT_NE((*r)["error"].get<std::string>().find("timed out"), std::string::npos) << r->dump(2);
  // The model tried, as the transcript recorded it: it ran out of time.
  ASSERT_FALSE((*r)["attempts"].empty()) << r->dump(2);
  EXPECT_EQ((*r)["attempts"][0]["model"], std::string(ModelServer::k_provider) + "/" + ModelServer::k_model);
  EXPECT_EQ((*r)["attempts"][0]["reason"], "timeout") << r->dump(2);
  EXPECT_GT(silent.connections(), 0);
  expect_nothing_left();
}

TEST_F(AiConnection, AProviderThatRefusesTheKeyIsAFailureWithItsText) {
  server.fail_with(401, "Incorrect API key provided: sk-tarn****");
  const diagnostics::AiTestResult r = diagnostics::test_ai_connection();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.response, std::nullopt);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_NE(r.error->find("401"), std::string::npos) << *r.error;
  ASSERT_FALSE(r.attempts.empty());
  EXPECT_EQ(r.attempts[0].model, std::string(ModelServer::k_provider) + "/" + ModelServer::k_model);
  EXPECT_EQ(r.attempts[0].kind, diagnostics::FailureKind::unauthorized) << r.attempts[0].error;
  EXPECT_FALSE(server.completions().empty());
  expect_nothing_left();
}

}  // namespace
}  // namespace tarnwick
