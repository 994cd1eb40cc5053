// Channels against a real gateway on port 18789: a channel saved by the
// program is one the running gateway configures and starts, the channel test
// has the gateway probe it and reports the failed probe with its reason
// (nothing leaves the loopback address), and the WhatsApp login switches
// OpenClaw's plugin on and names the located OpenClaw in the command to run by
// hand.
#include <gtest/gtest.h>

#include <chrono>

#include "channels/channel_check.h"
#include "config/document.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "shell/runners.h"
#include "support/invoke.h"
#include "support/openclaw_validate.h"
#include "util/json_read.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ChannelsWithAGateway, ASavedChannelRunsItsTestSendFailsCleanlyAndTheLoginNamesTheCommand) {
  testing::PortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  TARNWICK_REQUIRE_PEERS(peers);
  testing::ScratchHome home;
  testing::install_peers(home, peers);
  // Where a per-user npm install puts OpenClaw, which the program looks in first.
  const fs::path located = home.path() / ".npm-global/bin/openclaw";
  fs::create_directories(located.parent_path());
  fs::create_symlink(peers.openclaw_bin, located);
  struct Ended {
    fs::path home;
    ~Ended() { testing::end_processes_with_home(home); }
  } ended{home.path()};
  ASSERT_FALSE(testing::configure_gateway().has_value());

  testing::AppDispatcher app;
  // The bot's requests go to a closed loopback port.
  const Json telegram = {{"id", "telegram"},
                         {"channel_type", "telegram"},
                         {"enabled", true},
                         {"config",
                          {{"botToken", "123456:tarnwick-port"},
                           {"proxy", "http://127.0.0.1:9"},
                           {"dmPolicy", "allowlist"},
                           {"allowFrom", {"1", "2"}},
                           {"userId", "42"}}}};
  const CommandReply saved = app("save_channel_config", {{"channel", telegram}});
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const CommandReply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();

  // The gateway itself reports the channel configured and running.
  const auto status = shell::run_openclaw({"channels", "status", "--json"});
  ASSERT_TRUE(status.has_value()) << status.error();
  const auto text = channels::extract_json_output(*status);
  ASSERT_TRUE(text.has_value()) << *status;
  const auto json = try_parse_json(*text);
  ASSERT_TRUE(json.has_value()) << *text;
  const auto accounts =
      json->value("channelAccounts", nlohmann::json::object()).value("telegram", nlohmann::json::array());
  ASSERT_EQ(accounts.size(), 1u) << json->dump(2);
  EXPECT_EQ(accounts[0]["configured"], true) << accounts.dump(2);
  EXPECT_EQ(accounts[0]["running"], true) << accounts.dump(2);

  // The made-up token cannot be checked with Telegram: the gateway's probe
  // fails, and with it the test, on OpenClaw's reason, before any message is
  // sent; with no test target too, where a running channel used to pass.
  const fs::path env_file = home.agent_home() / "env";
  ASSERT_NE(testing::read_text(env_file).find("OPENCLAW_TELEGRAM_USERID"), std::string::npos);
  for (const bool with_target : {true, false}) {
    SCOPED_TRACE(with_target ? "with a test target" : "without a test target");
    if (!with_target) testing::write_text(env_file, "");
    const CommandReply tested = app("test_channel", {{"channelType", "telegram"}});
    ASSERT_TRUE(tested.has_value()) << tested.error();
    EXPECT_EQ((*tested)["success"], false) << tested->dump(2);
    EXPECT_EQ((*tested)["message"], "telegram 未连接");
    ASSERT_TRUE((*tested)["error"].is_string()) << tested->dump(2);
    const std::string error = (*tested)["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with("telegram 探测失败: ") && error.size() > 30) << error;
  }

  // No terminal program on this PATH: the command to type is named.
  const CommandReply login = app("start_channel_login", {{"channelType", "whatsapp"}});
  ASSERT_FALSE(login.has_value()) << login->dump();
  EXPECT_NE(login.error().find("请在终端中手动运行: " + located.string() + " channels login --channel whatsapp"),
            std::string::npos)
      << login.error();
  const auto doc = config::Document::parse(testing::read_text(home.agent_home() / "openclaw.json"));
  EXPECT_EQ(doc["plugins"]["entries"]["whatsapp"]["enabled"], true) << doc.dump(2);
  EXPECT_EQ(doc["channels"]["telegram"]["allowFrom"], Json::parse(R"(["1","2"])"));
  const auto verdict = testing::validate_files({home.agent_home() / "openclaw.json"});
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_TRUE(verdict[0].valid) << verdict[0].output;

  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick
