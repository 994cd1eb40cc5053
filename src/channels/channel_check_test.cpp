/*
 * Tests for the channel check: reading one channel's verdict from `openclaw channels status`
 * output, deciding whether `message send --json` output tells a sent message and what that
 * decision logs, cutting the JSON out of mixed output, the whole test run, the WhatsApp login
 * answer, and rebuilding status lines from a gateway channels.status payload. The run tests put
 * Script in place of the OpenClaw child and env_with's map in place of the env file. This lets
 * each case check the order of the calls and their exact arguments without starting a process.
 */
#include "channels/channel_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/log_capture.h"

namespace tarnwick::channels {
namespace {

// `openclaw channels status` as the real 2026.3.13 prints it without a reachable
// gateway (config-only), doctor box and plugin registration lines included.
constexpr std::string_view k_status_output =
    "\x1b[35m[plugins]\x1b[39m \x1b[36mfeishu_doc: Registered feishu_doc, feishu_app_scopes\x1b[39m\n"
    "│\n"
    "◇  Doctor warnings ──────────╮\n"
    "│  - channels.whatsapp.groupPolicy is \"allowlist\" but groupAllowFrom (and  │\n"
    "Checking channel status…\n"
    "Gateway not reachable; showing config-only status.\n"
    "Config: /home/u/.openclaw/openclaw.json\n"
    "Mode: local\n"
    "\n"
    "- Telegram default: enabled, configured, mode:polling, token:config\n"
    "- Discord default: enabled, configured, token:config\n"
    "- Slack default: enabled, configured, bot:config, app:config\n"
    "- Feishu default: enabled, configured\n"
    "\n"
    "Tip: https://docs.openclaw.ai/cli#status adds gateway health probes to status output (requires a reachable "
    "gateway).\n";

// Table-driven: each case gives output, a lower-case type and the expected verdict. The type's
// display name comes from `shown` below. A line matches only when its first word after the bullet
// is the type or an alias, so "telegramx" and a Discord line mentioning telegram both fall through
// to the unparsable reason.
TEST(ChannelStatus, MatchesOnlyTheChannelsOwnLine) {
  struct Case {
    const char* name;
    std::string_view output;
    const char* type;
    bool passed;
    // Which of the two is compared is chosen by `passed`, so a case never checks both.
    const char* text;  // detail when passed, reason otherwise
  };
  // "inactive" still passes, with the raw status text as its detail. "linked" and "active" instead
  // give the fixed linked detail. "not linked" and "not configured" fail with the status text in
  // brackets after the shown name.
  const Case cases[] = {
      {"real output, telegram", k_status_output, "telegram", true, "enabled, configured, mode:polling, token:config"},
      {"real output, feishu skips the plugin lines", k_status_output, "feishu", true, "enabled, configured"},
      {"real output, a channel it does not list", k_status_output, "whatsapp", false, "无法解析 WhatsApp 的状态"},
      {"not configured is not configured", "telegram: not configured\n", "telegram", false,
       "Telegram 未配置 (not configured)"},
      {"inactive is not linked", "slack: configured, inactive\n", "slack", true, "configured, inactive"},
      {"active is linked", "slack: active\n", "slack", true, "已链接/活跃"},
      {"linked", "- WhatsApp default: enabled, linked, running\n", "whatsapp", true, "已链接/活跃"},
      {"not linked", "- WhatsApp default: enabled, not linked\n", "whatsapp", false,
       "WhatsApp 未配置 (enabled, not linked)"},
      {"another channel's line naming it does not match", "- Discord default: telegram bridge configured\n", "telegram",
       false, "无法解析 Telegram 的状态"},
      {"a longer name does not match", "- telegramx: configured\n", "telegram", false, "无法解析 Telegram 的状态"},
      {"alias lark", "Lark (feishu) default: enabled, configured\n", "feishu", true, "enabled, configured"},
      {"alias wechatwork", "- WeChatWork: running\n", "wecom", true, "running"},
      // A probe that failed fails the check, with OpenClaw's reason.
      {"probe failed", "- Telegram default: enabled, configured, running, probe failed\n", "telegram", false,
       "Telegram 探测失败"},
      {"probe failed with the channel's error",
       "- Telegram default: enabled, configured, running, probe failed, error:Network request for 'getUpdates' "
       "failed!\n",
       "telegram", false, "Telegram 探测失败: Network request for 'getUpdates' failed!"},
      {"the probe's own error first",
       "- Telegram default: enabled, configured, running, probe failed, error:x, probe error:Unauthorized, a, b\n",
       "telegram", false, "Telegram 探测失败: Unauthorized, a, b"},
      {"a probe that worked", "- Telegram default: enabled, configured, running, works\n", "telegram", true,
       "enabled, configured, running, works"},
      {"JSON entry", "{\"channels\": {\"discord\": {\"configured\": true, \"linked\": true}}}\n", "discord", true,
       "已链接"},
      {"JSON entry configured", "{\n  \"channels\": {\"discord\": {\"configured\": true}}\n}\n", "discord", true,
       "已配置"},
      {"JSON entry not configured", "{\"channels\": {\"discord\": {\"configured\": false}}}\n", "discord", false,
       "Discord 未配置"},
      {"JSON without the entry", "{\"channels\": {\"slack\": {\"configured\": true}}}\n", "discord", false,
       "无法解析 Discord 的状态"},
      {"nothing", "", "discord", false, "无法解析 Discord 的状态"},
  };
  // The shown_type argument, which appears in every reason. `at` throws for a type missing here,
  // so each case's type needs an entry.
  const std::map<std::string, std::string> shown = {{"telegram", "Telegram"}, {"feishu", "Feishu"},
                                                    {"whatsapp", "WhatsApp"}, {"slack", "Slack"},
                                                    {"discord", "Discord"},   {"wecom", "WeCom"}};
  for (const auto& c : cases) {
    // Names the failing case, since all cases share one test body.
    SCOPED_TRACE(c.name);
    const auto r = read_channel_status(c.output, c.type, shown.at(c.type));
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(c.passed ? r.detail : r.reason, c.text);
  }
}

// A message id may sit at the top level, under payload or under payload.result. An `ok` or
// `success` of false at the top or under payload fails the send, as does a null id. Empty output,
// plain text, unparsable JSON and a top-level array also count as not sent. The coloured case
// shows that JSON extraction runs first.
TEST(ChannelSend, NeedsAMessageIdAndNoFalseOk) {
  struct Case {
    const char* output;
    bool sent;
  };
  const Case cases[] = {
      {R"({"ok": true, "messageId": "m1"})", true},
      {R"({"payload": {"ok": true, "messageId": 5}})", true},
      {R"({"payload": {"result": {"messageId": "r"}}})", true},
      {"\x1b[34m[telegram]\x1b[39m ready\n{\n  \"ok\": true,\n  \"messageId\": \"9\"\n}\n", true},
      {R"({"ok": true})", false},
      {R"({"ok": false, "payload": {"messageId": null}})", false},
      {R"({"ok": false, "messageId": "m"})", false},
      {R"({"success": false, "messageId": "m"})", false},
      {R"({"payload": {"ok": false, "messageId": "m"}})", false},
      {R"({"messageId": null})", false},
      {"", false},
      {"message sent", false},
      {"{ not json }", false},
      {"[1,2]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(send_succeeded(c.output), c.sent);
  }
}

// Each send's reading is logged: whether JSON was found and what, whether it
// parsed, and the six conditions read from it (a member named messageId counts
// there even when null; the decision above does not take it).
TEST(ChannelSend, LogsWhatItReadOfTheOutput) {
  // The conditions line when nothing matches. It is expected for `{"payload": [1]}`, where payload
  // is an array and so holds none of the nested members.
  const std::string none =
      "判断条件: ok=false, success=false, messageId=false, payload.ok=false, "
      "payload.messageId=false, payload.result.messageId=false";
  struct Case {
    std::string output;
    std::vector<std::string> lines;
  };
  // Output without JSON logs only the keyword line. JSON that does not parse logs the extracted
  // text and the parse failure but no conditions. A null messageId reads true in the conditions
  // although send_succeeded rejects it (see the null cases above).
  const Case cases[] = {
      {"message sent", {"未提取到 JSON，检查关键词"}},
      {"", {"未提取到 JSON，检查关键词"}},
      {"{ not json }", {"提取到 JSON: { not json }", "JSON 解析失败"}},
      {"\x1b[34m[telegram]\x1b[39m ready\n{\"ok\": true, \"messageId\": null}\n",
       {R"(提取到 JSON: {"ok": true, "messageId": null})",
        "判断条件: ok=true, success=false, messageId=true, payload.ok=false, payload.messageId=false, "
        "payload.result.messageId=false"}},
      {R"({"success": true, "payload": {"ok": true, "messageId": 1, "result": {"messageId": "r"}}})",
       {R"(提取到 JSON: {"success": true, "payload": {"ok": true, "messageId": 1, "result": {"messageId": "r"}}})",
        "判断条件: ok=false, success=true, messageId=false, payload.ok=true, payload.messageId=true, "
        "payload.result.messageId=true"}},
      {R"({"payload": [1]})", {R"(提取到 JSON: {"payload": [1]})", none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // A fresh capture for each case, created inside the loop, so one case's lines cannot satisfy
    // the next case's checks.
    testing::LogCapture log("tarnwick::commands::diagnostics=info");
    // Only the log matters here; the verdict is checked in the test above.
    static_cast<void>(send_succeeded(c.output));
    // Every expected line carries the "[渠道测试] " prefix. A failure prints the whole captured log to
    // show what was written instead.
    for (const auto& line : c.lines) EXPECT_TRUE(log.has_line("[渠道测试] " + line)) << line << "\n" << log.text();
    // The conditions line appears exactly when the case lists one, so the no-JSON and
    // parse-failure cases must not log it.
    EXPECT_EQ(
        log.text().find("判断条件") != std::string::npos,
        std::any_of(c.lines.begin(), c.lines.end(), [](const std::string& l) { return l.starts_with("判断条件"); }))
        << log.text();
  }
}

// "[1,2]" yields none because its only line ends with "]" without being "]" alone. "[\n1\n]"
// yields none because a "[" with nothing after it opens no value. "}\n{" yields none because its
// closer comes before its opener. Escape sequences are removed inside a line too:
// "{\"a\":ESC[1m1ESC[0m}" becomes "{\"a\":1}". The trailing "\r" of "]\r\n" is not kept. A bare
// ESC before "X" leaves no JSON, while one directly before "{" still yields "{}".
TEST(ExtractJsonOutput, FindsTheJsonAmongLogLinesAndColourCodes) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"\x1b[32m[info] ready\x1b[0m\n{\n  \"ok\": true\n}\n", "{\n  \"ok\": true\n}"},
      {"[1,2]", std::nullopt},  // ends with "]" but is not "]" alone
      {"[\n1\n]", std::nullopt},
      {"log\n[\"a\",\n\"b\"\n]\r\n", "[\"a\",\n\"b\"\n]"},
      {"[info] start\n[{\"id\": 1},\n {\"id\": 2}\n]\n[info] done", "[{\"id\": 1},\n {\"id\": 2}\n]"},
      {"}\n{", std::nullopt},
      {"", std::nullopt},
      {"\x1b[31", std::nullopt},
      {"{\"a\":\x1b[1m1\x1b[0m}", "{\"a\":1}"},
      {"\x1b"
       "X{}",
       std::nullopt},
      {"\x1b"
       "{}",
       "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(extract_json_output(c.in), c.want);
  }
}

// The scripted OpenClaw: each call's arguments are recorded in order and answered from `answers`
// by the first argument. `at` throws for an unscripted one, so a run that sends when its case
// expects no send fails the test.
struct Script {
  std::vector<std::vector<std::string>> calls;
  std::map<std::string, std::expected<std::string, std::string>> answers;  // by first argument
  // The runner captures `this`, so it must not outlive the Script; each test iteration builds and
  // uses both inside the loop body.
  OpenclawRunner runner() {
    return [this](const std::vector<std::string>& args) -> std::expected<std::string, std::string> {
      calls.push_back(args);
      return answers.at(args.at(0));
    };
  }
};

// `std::less<>` lets `find` take the string_view key without building a std::string; a missing key
// gives nullopt, as an absent env entry would.
EnvLookup env_with(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view key) -> std::optional<std::string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Each case scripts the status answer and, when `send` is set, the send answer, then checks the
// result and every call made.
TEST(ChannelTest, StatusThenTargetThenSend) {
  struct Case {
    const char* name;
    const char* type;
    std::expected<std::string, std::string> status;
    std::map<std::string, std::string, std::less<>> env;
    // Also decides whether a "message" answer is scripted at all, and how many calls must have
    // been made.
    std::optional<std::expected<std::string, std::string>> send;  // none: no send expected
    bool success;
    const char* message;
    std::optional<std::string> error;
  };
  // `channel` echoes the type as given, so "Telegram" appears capitalised in both the message and
  // the env key hint. WhatsApp passes on status alone, and WeCom gets a hint without a key name. A
  // present but empty target (the Slack case) still leads to a send. Empty send output gets its
  // own error, and an `ok` false answer becomes the error as it was printed.
  const Case cases[] = {
      {"status command fails",
       "telegram",
       std::unexpected(std::string("Some(1)")),
       {},
       std::nullopt,
       false,
       "telegram 未连接",
       "命令执行失败: Some(1)"},
      {"no target: success with the hint",
       "Telegram",
       std::string(k_status_output),
       {},
       std::nullopt,
       true,
       "Telegram 状态正常 (enabled, configured, mode:polling, token:config) - 请配置 OPENCLAW_TELEGRAM_USERID",
       std::nullopt},
      {"whatsapp needs no send",
       "whatsapp",
       std::string("- WhatsApp default: enabled, linked\n"),
       {},
       std::nullopt,
       true,
       "whatsapp 状态正常 (已链接/活跃)",
       std::nullopt},
      {"send fails with its text",
       "telegram",
       std::string(k_status_output),
       {{"OPENCLAW_TELEGRAM_USERID", "1"}},
       std::unexpected(std::string("message failed: Network request for 'sendMessage' failed!")),
       false,
       "telegram 消息发送失败",
       "message failed: Network request for 'sendMessage' failed!"},
      {"send answers ok false",
       "discord",
       std::string(k_status_output),
       {{"OPENCLAW_DISCORD_TESTCHANNELID", "c"}},
       std::string(R"({"ok": false})"),
       false,
       "discord 消息发送失败",
       R"({"ok": false})"},
      {"send answers nothing",
       "slack",
       std::string(k_status_output),
       {{"OPENCLAW_SLACK_TESTCHANNELID", ""}},
       std::string(""),
       false,
       "slack 消息发送失败",
       "发送命令没有输出"},
      {"sent",
       "feishu",
       std::string(k_status_output),
       {{"OPENCLAW_FEISHU_TESTCHATID", "oc"}},
       std::string(R"({"ok": true, "messageId": "m"})"),
       true,
       "feishu 测试消息已发送 (enabled, configured)",
       std::nullopt},
      {"a target that looks like an option",
       "telegram",
       std::string(k_status_output),
       {{"OPENCLAW_TELEGRAM_USERID", "--version"}},
       std::string(R"({"ok": true, "messageId": "m"})"),
       true,
       "telegram 测试消息已发送 (enabled, configured, mode:polling, token:config)",
       std::nullopt},
      {"wecom hint",
       "wecom",
       std::string("- WeCom: configured\n"),
       {},
       std::nullopt,
       true,
       "wecom 状态正常 (configured) - 请配置测试目标",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.answers.emplace("channels", c.status);
    if (c.send) s.answers.emplace("message", *c.send);
    // A fixed time text, so the test message argument below can be compared exactly.
    const auto r = run_channel_test(c.type, s.runner(), env_with(c.env), "2026-01-02 03:04:05");
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.channel, c.type);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.error, c.error);
    // One call when no send is expected, two otherwise; the status call always comes first.
    ASSERT_EQ(s.calls.size(), c.send ? 2u : 1u);
    EXPECT_EQ(s.calls[0], (std::vector<std::string>{"channels", "status", "--probe"}));
    // Each send case's env map has exactly one entry, so `begin()` is that case's target key.
    if (c.send) {
      const auto& send = s.calls[1];
      // Each value inside its option's own argument, never one of its own.
      EXPECT_EQ(send,
                (std::vector<std::string>{
                    "message", "send", std::string("--channel=") + c.type, "--target=" + c.env.begin()->second,
                    "--message=🤖 OpenClaw 测试消息\n\n✅ 连接成功！\n⏰ 2026-01-02 03:04:05", "--json"}));
    }
  }
}

// Plain path characters pass unquoted. A space or a "$" puts the whole path in single quotes, and
// a single quote inside becomes '\'' (close, escaped quote, reopen).
TEST(WhatsAppLogin, NamesTheLocatedOpenClawAsAShellTakesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"openclaw", "openclaw"},
      {"/home/u/.npm-global/bin/openclaw", "/home/u/.npm-global/bin/openclaw"},
      {"/home/a b/bin/openclaw", "'/home/a b/bin/openclaw'"},
      {"/home/it's/bin/openclaw", "'/home/it'\\''s/bin/openclaw'"},
      {"/home/$USER/bin/openclaw", "'/home/$USER/bin/openclaw'"},
  };
  for (const auto& [located, shown] : cases) {
    EXPECT_EQ(whatsapp_login_answer(located),
              std::string("找不到终端程序（x-terminal-emulator、gnome-terminal、konsole、xfce4-terminal 或 "
                          "xterm），请在终端中手动运行: ") +
                  shown + " channels login --channel whatsapp");
  }
}

}  // namespace
}  // namespace tarnwick::channels

namespace tarnwick::channels {
namespace {

// The gateway's channels.status answer, read as the command line's lines are.
TEST(ChannelStatusLines, GiveTheVerdictTheCommandLinesLinesGive) {
  // Three channels, one account each. Telegram has a probe that worked, Discord is unconfigured
  // and stopped, and WhatsApp is linked but carries a lastError.
  const Json payload = Json::parse(R"({"channelAccounts": {
      "telegram": [{"accountId": "default", "enabled": true, "configured": true, "running": true, "probe": {"ok": true}}],
      "discord": [{"accountId": "main", "enabled": true, "configured": false, "running": false}],
      "whatsapp": [{"accountId": "default", "enabled": true, "configured": true, "linked": true,
                    "lastError": "socket closed"}]}})");
  const std::string lines = channel_status_lines(payload);
  // A successful probe renders as "works"; running false renders as "stopped".
  EXPECT_NE(lines.find("- telegram default: enabled, configured, running, works\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("- discord main: enabled, not configured, stopped\n"), std::string::npos) << lines;
  struct Case {
    const char* type;
    bool passed;
  };
  // The verdicts match what the command line's own text would give. WhatsApp passes on "linked"
  // despite its lastError, and Slack, absent from the payload, fails. The lower-case type doubles
  // as the shown name.
  for (const Case c : {Case{"telegram", true}, Case{"discord", false}, Case{"whatsapp", true}, Case{"slack", false}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(read_channel_status(lines, c.type, c.type).passed, c.passed);
  }
  EXPECT_EQ(read_channel_status(lines, "whatsapp", "WhatsApp").detail, "已链接/活跃");
  // With no channelAccounts, only the header line is produced.
  EXPECT_EQ(channel_status_lines(Json::object()), "Gateway reachable.\n");

  // A bot whose token its service refuses: configured and running, and no good.
  const Json refused = Json::parse(R"({"channelAccounts": {"telegram": [{"accountId": "default", "enabled": true,
      "configured": true, "running": true, "lastError": "getUpdates failed",
      "probe": {"ok": false, "status": 401, "error": "Unauthorized", "elapsedMs": 120}}]}})");
  // Probe ok false gives "probe failed". lastError renders as "error:" and the probe's own error
  // as "probe error:". The probe's status and elapsedMs do not appear in the line.
  const std::string refused_lines = channel_status_lines(refused);
  EXPECT_NE(
      refused_lines.find("- telegram default: enabled, configured, running, probe failed, error:getUpdates failed, "
                         "probe error:Unauthorized\n"),
      std::string::npos)
      << refused_lines;
  const auto verdict = read_channel_status(refused_lines, "telegram", "Telegram");
  EXPECT_FALSE(verdict.passed);
  // The reason takes the probe error, not the channel's lastError.
  EXPECT_EQ(verdict.reason, "Telegram 探测失败: Unauthorized");
}

}  // namespace
}  // namespace tarnwick::channels
