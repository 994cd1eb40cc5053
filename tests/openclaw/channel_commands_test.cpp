// The channel commands in a scratch home against the real OpenClaw: every
// document they write goes through its validator, the Feishu plugin check reads
// its real plugin list, and the channel test runs its real CLI.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/document.h"
#include "config/plugin_list.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/openclaw_validate.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

namespace fs = std::filesystem;
using config::Document;
using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

Json channel(const char* id, bool enabled, const char* config) {
  return {{"channel", {{"id", id}, {"channel_type", id}, {"enabled", enabled}, {"config", Json::parse(config)}}}};
}

class ChannelCommands : public ::testing::Test {
 protected:
  fs::path config_file() const { return m_home.agent_home() / "openclaw.json"; }
  fs::path env_file() const { return m_home.agent_home() / "env"; }
  Document document() const { return Document::parse(read_text(config_file())); }

  ScratchHome m_home;
  testing::AppDispatcher m_call;
};

struct SaveCase {
  const char* name;
  std::optional<std::string> before;  // the document; none: no file
  Json args;
  const char* answer;  // the reply, or the start of the error text
  bool fails;
  const char* channel_after;  // channels.<id> afterwards (JSON), when it succeeds
};

TEST_F(ChannelCommands, EveryDocumentWrittenIsOneOpenClawAccepts) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  const std::vector<SaveCase> cases = {
      {"telegram with token, allowlist and two senders", std::nullopt,
       channel(
           "telegram", true,
           R"({"botToken":"123:abc","dmPolicy":"allowlist","groupPolicy":"allowlist","allowFrom":["1","2"],"userId":"42"})"),
       "\"telegram 配置已保存\"", false,
       R"({"enabled":true,"botToken":"123:abc","dmPolicy":"allowlist","groupPolicy":"allowlist","allowFrom":["1","2"]})"},
      {"open DMs carry the wildcard", std::nullopt,
       channel("discord", true, R"({"token":"t","dmPolicy":"open","allowFrom":["*"]})"), "\"discord 配置已保存\"",
       false, R"({"enabled":true,"token":"t","dmPolicy":"open","allowFrom":["*"]})"},
      {"whatsapp numbers are numbers", R"({"plugins":{"allow":["memory-core"]}})",
       channel("whatsapp", true, R"({"textChunkLimit":5000,"mediaMaxMb":16,"sendReadReceipts":true})"),
       "\"whatsapp 配置已保存\"", false,
       R"({"enabled":true,"textChunkLimit":5000,"mediaMaxMb":16,"sendReadReceipts":true})"},
      {"slack bot and app tokens", std::nullopt,
       channel("slack", true, R"({"botToken":"xoxb-1","appToken":"xapp-1","testChannelId":"C1"})"),
       "\"slack 配置已保存\"", false, R"({"enabled":true,"botToken":"xoxb-1","appToken":"xapp-1"})"},
      {"feishu off keeps its plugin entry", R"({"plugins":{"entries":{"feishu":{"enabled":true}}}})",
       channel("feishu", false, R"({"appId":"cli_1","appSecret":"s","testChatId":"oc_1"})"), "\"feishu 配置已保存\"",
       false, R"({"enabled":false,"appId":"cli_1","appSecret":"s"})"},
      {"imessage", std::nullopt, channel("imessage", true, "{}"), "\"imessage 配置已保存\"", false,
       R"({"enabled":true})"},
      {"wechat is refused", R"({"channels":{}})", channel("wechat", true, "{}"), "当前 OpenClaw 不支持 wechat 渠道",
       true, nullptr},
      {"a target with a line break is refused", R"({"channels":{}})",
       channel("telegram", true, R"({"botToken":"b","userId":"1\nexport X=1"})"), "userId 不能包含换行符", true,
       nullptr},
      {"a target with a NUL is refused", R"({"channels":{}})",
       channel("telegram", true, R"({"botToken":"b","userId":"1\u0000"})"), "userId 不能包含空字符 (U+0000)", true,
       nullptr},
  };
  const fs::path kept = m_home.path() / "kept";
  fs::create_directories(kept);
  std::vector<fs::path> written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(config_file());
    fs::remove(env_file());
    if (c.before) write_text(config_file(), *c.before);
    const CommandReply r = m_call("save_channel_config", c.args);
    if (c.fails) {
      ASSERT_FALSE(r.has_value()) << r->dump();
      EXPECT_TRUE(r.error().starts_with(c.answer) || r.error().find(c.answer) != std::string::npos) << r.error();
      EXPECT_EQ(read_text(config_file()), *c.before);
      EXPECT_FALSE(fs::exists(env_file()));
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->dump(), c.answer);
    const auto doc = document();
    const std::string id = c.args["channel"]["id"];
    EXPECT_EQ(doc["channels"][id], Json::parse(c.channel_after));
    EXPECT_EQ(doc["plugins"]["entries"][id]["enabled"], c.args["channel"]["enabled"]);
    written.push_back(kept / (std::to_string(written.size()) + ".json"));
    fs::copy_file(config_file(), written.back());
  }
  // The allowlist is kept, not made: the whatsapp case had one.
  EXPECT_EQ(Document::parse(read_text(written[2]))["plugins"]["allow"], Json::parse(R"(["memory-core","whatsapp"])"));
  EXPECT_EQ(Document::parse(read_text(written[0]))["plugins"]["allow"], Json::array());
  // A cleared channel leaves a document OpenClaw accepts.
  fs::copy_file(written[0], config_file(), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(m_call("clear_channel_config", {{"channelId", "telegram"}}).has_value());
  written.push_back(kept / "cleared.json");
  fs::copy_file(config_file(), written.back());
  // What a save of an unknown channel would have written, and an allowlist made
  // where there was none naming a channel plugin only: refused, or the check is
  // blind.
  const fs::path refused = kept / "wechat.json";
  write_text(
      refused,
      R"({"channels":{"wechat":{"enabled":true}},"plugins":{"allow":["wechat"],"entries":{"wechat":{"enabled":true}}}})");
  written.push_back(refused);
  const auto verdicts = testing::validate_files(written);
  for (std::size_t i = 0; i + 1 < verdicts.size(); ++i) {
    EXPECT_TRUE(verdicts[i].valid) << read_text(verdicts[i].file) << "\n" << verdicts[i].output;
  }
  EXPECT_FALSE(verdicts.back().valid) << verdicts.back().output;
}

TEST_F(ChannelCommands, LoadSaveAndClearKeepFlagsTargetsAndOtherLines) {
  write_text(config_file(), R"({"channels":{"whatsapp":{"enabled":false,"dmPolicy":"pairing"}}})");
  write_text(env_file(), "export OPENCLAW_TELEGRAM_USERID=\"7\"\r\nexport OTHER=\"x\"\r\n");
  auto list = m_call("get_channels_config");
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 9u);
  const Json whatsapp = (*list)[4];
  EXPECT_EQ(whatsapp["id"], "whatsapp");
  EXPECT_EQ(whatsapp["enabled"], false);
  EXPECT_EQ((*list)[0]["config"], Json::parse(R"({"userId":"7"})"));
  // What the page sends back from a loaded, disabled channel stays disabled.
  ASSERT_TRUE(m_call("save_channel_config", {{"channel", whatsapp}}).has_value());
  EXPECT_EQ(m_call("get_channels_config")->at(4)["enabled"], false);
  EXPECT_EQ(document()["channels"]["whatsapp"], Json::parse(R"({"enabled":false,"dmPolicy":"pairing"})"));

  const CommandReply cleared = m_call("clear_channel_config", {{"channelId", "telegram"}});
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_EQ(*cleared, "telegram 配置已清空");
  EXPECT_EQ(read_text(env_file()), "export OTHER=\"x\"");

  // An env file that cannot be written fails the command and keeps the document.
  const std::string before = read_text(config_file());
  fs::remove(env_file());
  fs::create_directories(env_file() / "in-the-way");
  const CommandReply saved =
      m_call("save_channel_config", channel("telegram", true, R"({"botToken":"b","userId":"1"})"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("写入环境文件失败: ")) << saved.error();
  EXPECT_EQ(read_text(config_file()), before);
  const CommandReply clear = m_call("clear_channel_config", {{"channelId", "telegram"}});
  ASSERT_FALSE(clear.has_value());
  EXPECT_TRUE(clear.error().starts_with("写入环境文件失败: ")) << clear.error();
}

TEST_F(ChannelCommands, FeishuPluginIsReadyOnlyWhenOnAndItsInstallSwitchesTheBundledOneOn) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  // A saved but disabled Feishu channel first, then the plugin: the document
  // must not stop OpenClaw's own plugin commands.
  ASSERT_TRUE(
      m_call("save_channel_config", channel("feishu", false, R"({"appId":"cli_1","appSecret":"s"})")).has_value());
  std::string logged;
  CommandReply off = std::unexpected(std::string());
  {
    testing::LogCapture log("tarnwick::commands::config=debug");
    off = m_call("check_feishu_plugin");
    logged = log.text();
  }
  ASSERT_TRUE(off.has_value()) << off.error();
  EXPECT_EQ(*off, Json::parse(R"({"installed":false,"version":null,"plugin_name":null})"));
  // The list's whole output is in the debug log: the record runs from its
  // prefix to the next record, and holds the whole plugin list.
  const std::string prefix = "DEBUG tarnwick::commands::config] [飞书插件] plugins list 输出: ";
  const auto at = logged.find(prefix);
  ASSERT_NE(at, std::string::npos) << logged;
  const auto end = logged.find("\n[20", at);
  const auto list = config::parse_plugin_list(logged.substr(at + prefix.size(), end - at - prefix.size()));
  ASSERT_TRUE(list.has_value()) << list.error() << "\n" << logged;
  EXPECT_NE(config::plugin_for_channel(*list, "feishu"), nullptr) << logged;

  // The bundled plugin is switched on; once loaded it lists under its own name.
  const CommandReply installed = m_call("install_feishu_plugin");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(*installed, "飞书插件安装成功: Feishu");
  const CommandReply on = m_call("check_feishu_plugin");
  ASSERT_TRUE(on.has_value()) << on.error();
  EXPECT_EQ(*on, Json::parse(R"({"installed":true,"version":"2026.3.13","plugin_name":"Feishu"})"));

  // A list OpenClaw refuses to give is a failure, and no install follows.
  write_text(config_file(), R"({"channels":{"wechat":{"enabled":true}}})");
  const CommandReply not_tried = m_call("install_feishu_plugin");
  ASSERT_FALSE(not_tried.has_value());
  EXPECT_TRUE(not_tried.error().starts_with("检查插件列表失败: ")) << not_tried.error();
  EXPECT_EQ(read_text(config_file()), R"({"channels":{"wechat":{"enabled":true}}})");
}

TEST_F(ChannelCommands, ChannelTestThroughTheRealCliSeesTheSavedChannelAndFailsTheSendCleanly) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  // The bot's requests go to a closed loopback port, never out.
  ASSERT_TRUE(m_call("save_channel_config",
                     channel("telegram", true, R"({"botToken":"123:abc","proxy":"http://127.0.0.1:9","userId":"42"})"))
                  .has_value());
  const CommandReply r = m_call("test_channel", {{"channelType", "Telegram"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ((*r)["channel"], "Telegram");
  EXPECT_EQ((*r)["success"], false) << r->dump();
  EXPECT_EQ((*r)["message"], "Telegram 消息发送失败") << r->dump();
  EXPECT_TRUE((*r)["error"].is_string() && !(*r)["error"].get<std::string>().empty()) << r->dump();

  const CommandReply missing = m_call("test_channel", {{"channelType", "discord"}});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(
      *missing,
      Json::parse(
          R"({"success":false,"channel":"discord","message":"discord 未连接","error":"无法解析 discord 的状态"})"));

  const CommandReply login = m_call("start_channel_login", {{"channelType", "WhatsApp"}});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error(), "不支持 WhatsApp 的登录向导");
}

}  // namespace
}  // namespace tarnwick
