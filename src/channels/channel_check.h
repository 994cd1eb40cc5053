#pragma once
// The channel test and login: OpenClaw's channel status, then a test message to
// the target stored in the env file.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::channels {

// The JSON text in a command's output mixed with log lines and colour codes:
// with the escape sequences removed, the lines from the first that opens a
// value (trimmed, it begins with "{", or with "[" before a quote, a bracket, a
// brace or a digit, so that a log line's "[info]" opens none) to the last that
// closes one (trimmed, it ends with "}" or is "]", "}," or "]," alone). None
// when either is missing or the last comes before the first.
std::optional<std::string> extract_json_output(std::string_view output);

// What `openclaw channels status` says of one channel (type in lower case).
// The channel's own line is the one whose first word, after a list bullet, is
// the type or one of its aliases; without one, the JSON entry named by the type.
struct StatusCheck {
  bool passed = false;
  std::string detail;  // passed: "已链接/活跃", "已链接", "已配置" or the status text
  std::string reason;  // not passed
};
StatusCheck read_channel_status(std::string_view output, std::string_view type, std::string_view shown_type);

// The status lines `openclaw channels status` prints for the gateway's
// channels.status answer, one per channel account: "- <channel> <account>:
// enabled, configured, linked, running, ..." (the bits that the check reads,
// in the command line's order).
std::string channel_status_lines(const Json& payload);

// Whether `openclaw message send --json` reports a sent message: a JSON object
// with a message id and no `ok`/`success` that is false. What it read is logged
// (the JSON found, whether it parsed, and the members that tell a sent message).
bool send_succeeded(std::string_view output);

struct ChannelTestResult {
  bool success = false;
  std::string channel;
  std::string message;
  std::optional<std::string> error;
  Json to_json() const;
};

using OpenclawRunner = std::function<std::expected<std::string, std::string>(const std::vector<std::string>&)>;
using EnvLookup = std::function<std::optional<std::string>(std::string_view key)>;
// The same runner, awaited.
using AwaitedOpenclawRunner =
    std::function<boost::asio::awaitable<std::expected<std::string, std::string>>(std::vector<std::string>)>;

// The answer of the WhatsApp login, which is not started from here: the command
// to run by hand, with the located OpenClaw ("openclaw" when only the PATH has
// it), quoted for a shell when it holds more than plain path characters.
std::string whatsapp_login_answer(std::string_view located_openclaw);

// The whole test; `now` is the local time text put into the test message.
ChannelTestResult run_channel_test(const std::string& channel_type, const OpenclawRunner& openclaw,
                                   const EnvLookup& env, std::string_view now);
// The same, awaited: while a child runs, no worker is held.
boost::asio::awaitable<ChannelTestResult> run_channel_test_awaited(std::string channel_type,
                                                                   AwaitedOpenclawRunner openclaw, EnvLookup env,
                                                                   std::string now);

}  // namespace tarnwick::channels
