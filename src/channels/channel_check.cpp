/*
 * Tests one messaging channel through OpenClaw, and opens the WhatsApp login.
 * run_channel_test_awaited asks for the channels' status and reads it with read_channel_status:
 * text lines first, and a JSON object when no line names the channel. Only for a channel with a
 * test target set does it send a message, judging the output with send_succeeded. test_channel
 * gives it a runner that answers status queries from the gateway's channels.status, rendered by
 * channel_status_lines into the command line's text form, with the command line as a fallback.
 * start_channel_login enables the whatsapp plugin and opens a login terminal, or names the command
 * to type.
 */
#include "channels/channel_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "channels/channel_commands.h"
#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "environment/install_scripts.h"
#include "environment/installers.h"
#include "home/env_file.h"
#include "home/paths.h"
#include "platform/clock.h"
#include "protocol/gateway_client.h"
#include "shell/awaited_runners.h"
#include "shell/runners.h"
#include "util/escape_codes.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::channels {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using home::env_file_path;
using home::extended_path;
using home::find_openclaw;
using home::read_env_value;
using shell::openclaw_awaited;
using shell::run_here;
using shell::RunResult;

namespace {

constexpr log::Logger k_log("tarnwick::commands::diagnostics");

// The names a status line may use for a channel type. For example, aliases("feishu") gives
// {"lark", "feishu"}. Any type not listed matches only itself.
std::vector<std::string_view> aliases(std::string_view type) {
  if (type == "feishu") return {"lark", "feishu"};
  if (type == "wecom") return {"wechatwork", "wecom"};
  return {type};
}

// The words of a status text: letters, digits, "-" and "_" runs, lower-cased.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (is_ascii_alphanumeric(c) || c == '-' || c == '_') {
      word.push_back(c);
    } else if (!word.empty()) {
      out.push_back(lower_ascii(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(lower_ascii(word));
  return out;
}

// A word counts unless the word just before it is "not". In {"not", "configured"}, "configured"
// does not count; first in the list or after any other word, it does.
bool has_word(const std::vector<std::string>& w, std::string_view word) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == word && (i == 0 || w[i - 1] != "not")) return true;
  }
  return false;
}

// The first word of a status line after a list bullet, lower-cased.
std::string line_name(std::string_view line) {
  line = trim_unicode(line);
  while (!line.empty() && (line.front() == '-' || line.front() == '*' || line.front() == ' ')) line.remove_prefix(1);
  const auto end = line.find_first_of(" \t:(");
  return lower_ascii(line.substr(0, end));
}

// The object that `extract_json_output` finds, read through the JSON reader
// (its nesting and UTF-8 checks); none for anything else.
std::optional<nlohmann::json> output_object(std::string_view output) {
  const auto text = extract_json_output(output);
  if (!text) return std::nullopt;
  auto doc = try_parse_json(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

}  // namespace

// Strips escape sequences, then keeps the lines from the first that opens JSON to the last that
// closes it, so log lines around the JSON are dropped. A line opens JSON when it starts with "{",
// or with "[" followed by a quote, bracket, brace or digit, so a "[info]" prefix does not count. A
// line closes it when it ends in "}" or is "]", "}," or "],". The kept text is not parsed here.
std::optional<std::string> extract_json_output(std::string_view output) {
  const std::string clean = strip_escape_sequences(output);
  const auto lines = split_lines(clean);
  std::optional<std::size_t> start;
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto t = trim_unicode(lines[i]);
    const bool opens = t.starts_with('{') ||
                       (t.size() >= 2 && t[0] == '[' && (t[1] == '"' || t[1] == '[' || t[1] == '{' || is_digit(t[1])));
    if (opens && !start) start = i;
    if (t.ends_with('}') || t == "]" || t == "}," || t == "],") end = i;
  }
  // No opener, no closer, or a last closer before the first opener gives none.
  if (!start || !end || *end < *start) return std::nullopt;
  const std::vector<std::string_view> part(lines.begin() + static_cast<std::ptrdiff_t>(*start),
                                           lines.begin() + static_cast<std::ptrdiff_t>(*end) + 1);
  return join(part, "\n");
}

// Only the first line whose name matches the type or an alias is read. "configured" is true with
// configured, running, linked or active; "linked" is true with linked or active. For example, "-
// telegram default: enabled, configured, running, works" passes, and its detail is the text after
// the colon.
StatusCheck read_channel_status(std::string_view output, std::string_view type, std::string_view shown_type) {
  const auto names = aliases(type);
  const std::string clean = strip_escape_sequences(output);
  for (const auto raw : split_lines(clean)) {
    const std::string name = line_name(raw);
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    const auto line = trim_unicode(raw);
    const auto colon = line.find(':');
    // Without a colon the whole trimmed line is the status, so the channel's own name is among its
    // words.
    const std::string status = colon == std::string_view::npos ? std::string(line) : trimmed(line.substr(colon + 1));
    const auto w = words(status);
    const bool enabled = has_word(w, "enabled");
    const bool linked = has_word(w, "linked") || has_word(w, "active");
    const bool configured = has_word(w, "configured") || linked || has_word(w, "running");
    k_log.info("[渠道测试] {} 状态: {}", shown_type,
               fmt::format("enabled={}, configured={}, linked={}", enabled, configured, linked));
    if (!configured) return {false, {}, fmt::format("{} 未配置 ({})", shown_type, status)};
    // The channel asked its service with what is configured and was refused,
    // or could not reach it: OpenClaw's reason, the probe's own before the
    // channel's last error.
    if (status.find("probe failed") != std::string::npos) {
      // The reason after "probe error:" comes first, and channel_status_lines writes it last, so
      // the rest of the line is all reason. Otherwise the reason is the text after ", error:", the
      // channel's last error. For example, "probe failed, error:401, probe error:bad token" gives
      // "bad token".
      auto why = status.find("probe error:");
      std::size_t skip = std::string_view("probe error:").size();
      if (why == std::string::npos) {
        why = status.find(", error:");
        skip = std::string_view(", error:").size();
      }
      const std::string reason =
          why == std::string::npos ? std::string() : trimmed(std::string_view(status).substr(why + skip));
      return {
          false,
          {},
          reason.empty() ? fmt::format("{} 探测失败", shown_type) : fmt::format("{} 探测失败: {}", shown_type, reason)};
    }
    // A linked channel gets a fixed detail. Any other gets its status text, or a fixed
    // "configured" text when the status is empty.
    return {true, linked ? "已链接/活跃" : (status.empty() ? "已配置" : status), {}};
  }
  const StatusCheck unreadable{false, {}, fmt::format("无法解析 {} 的状态", shown_type)};
  // The fallback JSON is looked up by the type itself, not by its aliases.
  const auto parsed = output_object(output);
  if (!parsed) return unreadable;
  const auto& doc = *parsed;
  const auto channels = doc.find("channels");
  if (channels == doc.end() || !channels->is_object()) return unreadable;
  const auto entry = channels->find(std::string(type));
  if (entry == channels->end() || !entry->is_object()) return unreadable;
  // A flag counts only as a JSON true. A missing key, a value of another type, or false all count
  // as false.
  const auto flag = [&](const char* key) {
    const auto it = entry->find(key);
    return it != entry->end() && it->is_boolean() && it->get<bool>();
  };
  if (!flag("configured")) return {false, {}, fmt::format("{} 未配置", shown_type)};
  return {true, flag("linked") ? "已链接" : "已配置", {}};
}

// Renders channels.status in the command line's text form, so read_channel_status reads both the
// same way. Each account object gives one line, "- <channel> <account>: <words>". For example,
// {"telegram": [{"enabled": true, "probe": {"ok": false, "error": "401"}}]} gives "- telegram
// default: enabled, probe failed, probe error:401". A payload that is not an object gives only the
// header.
std::string channel_status_lines(const Json& payload) {
  std::string out = "Gateway reachable.\n";
  const Json accounts = payload.is_object() ? payload.value("channelAccounts", Json::object()) : Json::object();
  if (!accounts.is_object()) return out;
  for (const auto& [channel, list] : accounts.items()) {
    // Lists that are not arrays, and accounts that are not objects, are skipped without a line.
    if (!list.is_array()) continue;
    for (const auto& account : list) {
      if (!account.is_object()) continue;
      std::vector<std::string> bits;
      const auto flag = [&](const char* key, const char* yes, const char* no) {
        const auto it = account.find(key);
        // Only boolean values add a word; a missing key or another type adds nothing.
        if (it != account.end() && it->is_boolean()) bits.emplace_back(it->get<bool>() ? yes : no);
      };
      flag("enabled", "enabled", "disabled");
      flag("configured", "configured", "not configured");
      flag("linked", "linked", "not linked");
      flag("running", "running", "stopped");
      flag("connected", "connected", "disconnected");
      if (account.contains("probe") && account["probe"].is_object()) {
        const auto ok = account["probe"].find("ok");
        if (ok != account["probe"].end() && ok->is_boolean())
          bits.emplace_back(ok->get<bool>() ? "works" : "probe failed");
      }
      // A last error is shown only when it is a non-empty string.
      if (account.value("lastError", Json()).is_string() && !account["lastError"].get<std::string>().empty()) {
        bits.push_back("error:" + account["lastError"].get<std::string>());
      }
      // Why the probe failed, which the command line does not print; last, as
      // it may hold anything.
      if (account.contains("probe") && account["probe"].is_object() && account["probe"].value("ok", Json()) == false &&
          account["probe"].value("error", Json()).is_string() &&
          !account["probe"]["error"].get<std::string>().empty()) {
        bits.push_back("probe error:" + account["probe"]["error"].get<std::string>());
      }
      // An account without a string ID is shown as "default".
      const std::string id =
          account.value("accountId", Json()).is_string() ? account["accountId"].get<std::string>() : "default";
      out += fmt::format("- {} {}: {}\n", channel, id, join(bits, ", "));
    }
  }
  return out;
}

// An "ok" or "success" of false at the top fails the send. A non-null top-level messageId
// succeeds. Otherwise the send needs a payload object without "ok": false, and a non-null
// messageId in payload or in payload.result. For example, {"ok": true, "payload": {"result":
// {"messageId": "42"}}} is sent, while {"messageId": null} is not.
bool send_succeeded(std::string_view output) {
  const auto text = extract_json_output(output);
  if (!text) {
    // Plain text never tells that a message went out: without JSON it failed.
    k_log.info("[渠道测试] 未提取到 JSON，检查关键词");
    return false;
  }
  k_log.info("[渠道测试] 提取到 JSON: {}", *text);
  const auto parsed = try_parse_json(*text);
  if (!parsed) {
    k_log.info("[渠道测试] JSON 解析失败");
    return false;
  }
  const nlohmann::json& doc = *parsed;
  const nlohmann::json none = nlohmann::json::object();
  // A JSON array or scalar is read as an empty object, so it finds no message ID and fails.
  const nlohmann::json& top = doc.is_object() ? doc : none;
  const auto payload_it = top.find("payload");
  const nlohmann::json& payload = payload_it != top.end() && payload_it->is_object() ? *payload_it : none;
  const auto result_it = payload.find("result");
  const nlohmann::json& result = result_it != payload.end() && result_it->is_object() ? *result_it : none;
  k_log.info(
      "[渠道测试] 判断条件: ok={}, success={}, messageId={}, payload.ok={}, payload.messageId={}, "
      "payload.result.messageId={}",
      bool_member(top, "ok") == true, bool_member(top, "success") == true, top.contains("messageId"),
      bool_member(payload, "ok") == true, payload.contains("messageId"), result.contains("messageId"));
  // Sent only with a message id that is not null, and no `ok` or `success`
  // that says false on the way to it.
  const auto has_id = [](const nlohmann::json& o) {
    const auto it = o.find("messageId");
    return it != o.end() && !it->is_null();
  };
  if (bool_member(top, "ok") == false || bool_member(top, "success") == false) return false;
  if (has_id(top)) return true;
  if (payload_it == top.end() || !payload_it->is_object() || bool_member(payload, "ok") == false) return false;
  return has_id(payload) || has_id(result);
}

// The OpenClaw path is inserted as it is only when it holds nothing but letters, digits and / . _
// - +. Any other path, an empty one included, is shell-quoted so the line can be pasted as it
// stands.
std::string whatsapp_login_answer(std::string_view located_openclaw) {
  const bool plain =
      !located_openclaw.empty() && std::all_of(located_openclaw.begin(), located_openclaw.end(), [](char c) {
        return is_ascii_alphanumeric(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
      });
  return fmt::format(
      "找不到终端程序（x-terminal-emulator、gnome-terminal、konsole、xfce4-terminal 或 xterm），请在终端中手动运行: {} "
      "channels login --channel whatsapp",
      plain ? std::string(located_openclaw) : environment::shell_quote(located_openclaw));
}

Json ChannelTestResult::to_json() const {
  // With no error text, "error" is JSON null rather than an absent key.
  return {{"success", success}, {"channel", channel}, {"message", message}, {"error", error ? Json(*error) : Json()}};
}

namespace {

// (Built outside the coroutine: GCC 12 mishandles an initializer list inside one.)
std::vector<std::string> status_arguments() { return {"channels", "status", "--probe"}; }
// Each value joined to its option by "=": a target the user configured that
// looks like an option ("-V", "--dev") stays the target.
std::vector<std::string> send_arguments(const std::string& type, const std::string& target, const std::string& text) {
  return {"message", "send", "--channel=" + type, "--target=" + target, "--message=" + text, "--json"};
}

}  // namespace

// Parameters are taken by value because they live in the coroutine frame across each co_await. A
// failed or unreadable status ends the test as "not connected", with the reason. A type with no
// row in the target table passes on status alone. A type with a row but no configured target
// passes with the row's hint appended. Only with a target is a message sent.
boost::asio::awaitable<ChannelTestResult> run_channel_test_awaited(std::string channel_type,
                                                                   AwaitedOpenclawRunner openclaw, EnvLookup env,
                                                                   std::string now) {
  k_log.info("[渠道测试] 测试渠道: {}", channel_type);
  // The lower-cased type is used for matching and for OpenClaw's arguments, while every message
  // shows the name as the caller gave it.
  const std::string type = lower_ascii(channel_type);
  k_log.info("[渠道测试] 步骤1: 检查渠道状态...");
  StatusCheck status;
  // When the status command fails, its output is never read, and the command's error becomes the
  // reason.
  if (auto out = co_await openclaw(status_arguments()); !out) {
    status.reason = "命令执行失败: " + out.error();
  } else {
    k_log.info("[渠道测试] status 命令执行成功");
    status = read_channel_status(*out, type, channel_type);
  }
  if (!status.passed) {
    k_log.info("[渠道测试] {}", status.reason);
    k_log.info("[渠道测试] {} 状态检查失败，不发送测试消息", channel_type);
    co_return ChannelTestResult{false, channel_type, fmt::format("{} 未连接", quoted_value(channel_type)),
                                status.reason};
  }
  k_log.info("[渠道测试] {} 状态正常 ({})", channel_type, status.detail);

  struct Target {
    std::string_view type, key, hint;
  };
  static constexpr Target k_targets[] = {
      {"telegram", "OPENCLAW_TELEGRAM_USERID", "请配置 OPENCLAW_TELEGRAM_USERID"},
      {"discord", "OPENCLAW_DISCORD_TESTCHANNELID", "请配置 OPENCLAW_DISCORD_TESTCHANNELID"},
      {"slack", "OPENCLAW_SLACK_TESTCHANNELID", "请配置 OPENCLAW_SLACK_TESTCHANNELID"},
      {"feishu", "OPENCLAW_FEISHU_TESTCHATID", "请配置 OPENCLAW_FEISHU_TESTCHATID"},
      {"wecom", "OPENCLAW_WECOM_TESTCHATID", "请配置测试目标"},
  };
  // The table's types are all different, so at most one row matches.
  const Target* target_row = nullptr;
  for (const auto& t : k_targets) {
    if (t.type == type) target_row = &t;
  }
  if (target_row == nullptr) {
    k_log.info("[渠道测试] {} 不需要发送测试消息（状态检查即可）", channel_type);
    co_return ChannelTestResult{true, channel_type, fmt::format("{} 状态正常 ({})", channel_type, status.detail),
                                std::nullopt};
  }
  k_log.info("[渠道测试] 步骤2: 获取测试目标...");
  // A missing target is not a failure: the test passes and the hint is shown.
  const auto target = env(target_row->key);
  if (!target) {
    k_log.info("[渠道测试] {} 未配置测试目标，跳过发送消息 ({})", channel_type, target_row->hint);
    co_return ChannelTestResult{true, channel_type,
                                fmt::format("{} 状态正常 ({}) - {}", channel_type, status.detail, target_row->hint),
                                std::nullopt};
  }

  k_log.info("[渠道测试] 步骤3: 发送测试消息到 {}...", *target);
  const std::string text = fmt::format("🤖 OpenClaw 测试消息\n\n✅ 连接成功！\n⏰ {}", now);
  k_log.info("[渠道测试] 执行: openclaw message send --channel {} --target {} ...", type, *target);
  auto sent = co_await openclaw(send_arguments(type, *target, text));
  if (!sent) {
    k_log.info("[渠道测试] ✗ {} 发送命令执行失败: {}", channel_type, sent.error());
    co_return ChannelTestResult{false, channel_type, fmt::format("{} 消息发送失败", channel_type), sent.error()};
  }
  k_log.info("[渠道测试] 发送命令输出长度: {}", sent->size());
  if (!send_succeeded(*sent)) {
    k_log.info("[渠道测试] ✗ {} 测试消息发送失败", channel_type);
    // Empty output gets a fixed reason; otherwise the whole raw output is returned as the error.
    const std::string why = trim_unicode(*sent).empty() ? std::string("发送命令没有输出") : *sent;
    co_return ChannelTestResult{false, channel_type, fmt::format("{} 消息发送失败", channel_type), why};
  }
  k_log.info("[渠道测试] ✓ {} 测试消息发送成功", channel_type);
  co_return ChannelTestResult{true, channel_type, fmt::format("{} 测试消息已发送 ({})", channel_type, status.detail),
                              std::nullopt};
}

// Drives the same steps for a plain runner. The runner is wrapped in an awaitable that finishes at
// once, and run_here runs the coroutine. Capturing openclaw by reference holds because run_here
// returns the finished result before this function does.
ChannelTestResult run_channel_test(const std::string& channel_type, const OpenclawRunner& openclaw,
                                   const EnvLookup& env, std::string_view now) {
  // The plain runner answers at once when awaited.
  AwaitedOpenclawRunner awaited = [&openclaw](std::vector<std::string> args) -> boost::asio::awaitable<RunResult> {
    co_return openclaw(args);
  };
  return run_here(run_channel_test_awaited(channel_type, awaited, env, std::string(now)));
}

namespace {

constexpr log::Logger k_login_log("tarnwick::commands::diagnostics");

// How long the gateway gives each channel's probe, as `openclaw channels status --probe` does.
constexpr int k_probe_timeout_ms = 10'000;

// Zero-padded local time as YYYY-MM-DD HH:MM:SS, placed in the test message.
std::string local_time_text() {
  const auto t = platform::local_time_now();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

AwaitedReply test_channel(CommandRequest call) {
  TW_CO_TRY(type, arg<std::string>(call, "channelType"));
  // Each lookup reads the test target from the env file in the agent home, not from the process
  // environment.
  const auto env = [](std::string_view key) { return read_env_value(env_file_path(), key); };
  // The status comes from the gateway's channels.status on our own
  // connection, as `openclaw channels status` would print it; the command
  // line when the connection cannot be had.
  const auto openclaw = [](std::vector<std::string> args) -> boost::asio::awaitable<RunResult> {
    // Only a three-argument "channels status" call goes to the gateway; the message send and any
    // other call use the command line.
    const bool status_query = args.size() == 3 && args[0] == "channels" && args[1] == "status";
    if (!status_query) co_return co_await openclaw_awaited(std::move(args));
    // Each channel asks its service with its settings (a bot's token, an
    // app's secret): a channel that merely runs proves nothing.
    protocol::GatewayRequest status;
    status.method = "channels.status";
    status.params = Json::object();
    status.params["probe"] = true;
    status.params["timeoutMs"] = k_probe_timeout_ms;
    // The call waits ten seconds longer than the probe's own limit, so the gateway's answer about
    // a slow probe arrives before the call gives up. With 10,000 ms that is 20 s.
    status.timeout = std::chrono::milliseconds(k_probe_timeout_ms + 10'000);
    auto answer = co_await protocol::gateway_call(std::move(status));
    if (answer) co_return channel_status_lines(*answer);
    // A gateway error that does not allow the fallback fails the status step with its text. Only
    // the others fall back to the command line.
    if (!answer.error().use_fallback()) co_return std::unexpected(answer.error().text);
    k_login_log.info("[渠道测试] 网关连接不可用 ({}), 使用 openclaw channels status", answer.error().text);
    co_return co_await openclaw_awaited(std::move(args));
  };
  const auto result = co_await run_channel_test_awaited(type, openclaw, env, local_time_text());
  co_return result.to_json();
}

// The login's terminal, once the plugin is switched on.
CommandReply open_whatsapp_login() {
  // When OpenClaw cannot be found, the bare name is used both in the script and in the manual
  // command.
  const std::string openclaw = find_openclaw().value_or("openclaw");
  // The command to type is named only where no terminal can be opened for it.
  if (!environment::find_terminal()) return std::unexpected(whatsapp_login_answer(openclaw));
  TW_TRY(terminal, environment::open_script_in_terminal(environment::whatsapp_login_script(openclaw, extended_path()),
                                                        "whatsapp-login"));
  k_login_log.info("[渠道登录] 已用 {} 打开 WhatsApp 登录终端", terminal);
  return Json("已打开 WhatsApp 登录终端，请在终端中用手机扫描二维码完成登录");
}

AwaitedReply start_channel_login(CommandRequest call) {
  TW_CO_TRY(type, arg<std::string>(call, "channelType"));
  k_login_log.info("[渠道登录] 开始渠道登录流程: {}", type);
  // Only WhatsApp has a login wizard; any other type is refused with its name quoted.
  if (type != "whatsapp") co_return std::unexpected(fmt::format("不支持 {} 的登录向导", quoted_value(type)));
  k_login_log.info("[渠道登录] WhatsApp 登录流程...");
  k_login_log.info("[渠道登录] 启用 whatsapp 插件...");
  std::vector<std::string> args;
  args.emplace_back("plugins");
  args.emplace_back("enable");
  args.emplace_back("whatsapp");
  (void)co_await openclaw_awaited(std::move(args));
  co_return open_whatsapp_login();
}

}  // namespace

// Both commands are added as awaited, so each runs as a coroutine.
void register_channel_test_commands(CommandTable::Area& area) {
  add_awaited(area, "test_channel", &test_channel);
  add_awaited(area, "start_channel_login", &start_channel_login);
}

}  // namespace tarnwick::channels
