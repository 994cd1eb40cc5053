/*
 * Runs one chat turn by starting the openclaw program as an async child with the arguments from
 * agent_arguments. Its standard output, fed through a ReplyStream, goes out as chat-token events
 * and also builds up the reply. Standard error drains alongside: each piece is logged at debug and
 * only its last bytes are kept. Once output ends, the stream is finished, the kept error text is
 * collected, and the child is waited on. The exit status then decides whether the turn carries a
 * failure text, picked from the error text by run_error_text.
 */
#include "chat/chat_agent.h"

#include "chat/clean_text.h"
#include "chat/reply_stream.h"
#include "home/paths.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::chat {

using dispatch::EventSink;
using home::find_openclaw;
using shell::exit_code_option_text;
using shell::openclaw_environment;

namespace {

constexpr log::Logger k_log("tarnwick::commands::chat");
constexpr std::size_t k_read_size = 1024;
// Of standard error only the end is kept for the failure text.
constexpr std::size_t k_kept_error_bytes = 64 * 1024;

}  // namespace

// Example: message "hi" with every optional field unset gives ["agent", "--local",
// "--message=hi"]; local counts as on when unset.
std::vector<std::string> agent_arguments(const ChatRequest& req) {
  // Each value joined to its option by "=": one argument that OpenClaw never
  // reads as an option of its own ("--version", "--dev", "--profile x"),
  // whatever the user typed.
  std::vector<std::string> args{"agent"};
  if (req.local.value_or(true)) args.emplace_back("--local");
  args.push_back("--message=" + req.message);
  if (req.session_id) args.push_back("--session-id=" + *req.session_id);
  // A model id (provider/model) names no agent.
  if (req.agent_id && req.agent_id->find('/') == std::string::npos) args.push_back("--agent=" + *req.agent_id);
  if (req.thinking) args.push_back("--thinking=" + *req.thinking);
  return args;
}

// Terminal codes are stripped and blank lines skipped. A line counts as named when the text before
// its first ": " ends with "Error" and holds no space, so "FailoverError: x" counts but "Some
// Error: x" does not. The last named line wins; failing that, the last non-blank line is used.
std::string run_error_text(std::string_view err) {
  std::string last;
  std::string named;
  const std::string plain = strip_terminal_codes(err);
  for (const auto raw : split_lines(plain)) {
    const std::string line = trimmed(raw);
    if (line.empty()) continue;
    last = line;
    // "FailoverError: ...", "Error: ..." at the start of a line.
    const auto colon = line.find(": ");
    if (colon != std::string::npos && std::string_view(line).substr(0, colon).ends_with("Error") &&
        line.find(' ') > colon) {
      named = line;
    }
  }
  return named.empty() ? last : named;
}

boost::asio::awaitable<std::expected<TurnResult, std::string>> chat_through_command_line(
    const ChatRequest& req, EventSink& events, platform::AsyncChild::Executor strand,
    std::function<void()> on_started) {
  const auto program = find_openclaw();
  if (!program) co_return std::unexpected(std::string("找不到 openclaw 命令"));
  const std::vector<std::string> args = agent_arguments(req);
  k_log.info("[聊天] 执行命令: {} {}", *program, join(args, " "));

  auto child = platform::AsyncChild::start(strand, {*program, args, openclaw_environment()});
  if (!child) co_return std::unexpected("启动 OpenClaw 失败: " + child.error().text);
  // Called only after a successful start, never when the program is missing or fails to start.
  if (on_started) on_started();
  auto errors = platform::ErrorDrain::start(
      strand, *child, {k_read_size, k_kept_error_bytes, platform::ErrorDrain::Keep::last, [](std::string_view piece) {
                         k_log.debug("[OpenClaw Stderr] {}", trim_unicode(decode_utf8_lossy(piece)));
                       }});

  ReplyStream stream;
  TurnResult turn;
  auto hand_on = [&](const std::string& piece) {
    if (piece.empty()) return;
    emit_chat_token(events, {piece, false, req.session_id});
    turn.reply += piece;
  };
  for (;;) {
    const std::string bytes = co_await (*child)->read_out(k_read_size);
    // An empty read ends the loop and is taken as the end of output.
    if (bytes.empty()) break;
    hand_on(stream.feed(bytes));
  }
  // Hands on whatever the stream still held back once output has ended.
  hand_on(stream.finish());
  const std::string error_text = decode_utf8_lossy(co_await errors->finish());
  const auto status = co_await (*child)->wait();
  if (!status) co_return std::unexpected(status.error().text);
  if (!status->success()) k_log.error("[聊天] 进程退出非零: {}", exit_code_option_text(*status));
  // A failure is set only when the exit is nonzero and the reply is blank after trimming. A
  // nonzero run that produced reply text keeps its reply and is only logged. With no usable stderr
  // line, the exit code text is used.
  if (!status->success() && trim_unicode(turn.reply).empty()) {
    turn.failure = run_error_text(error_text);
    if (turn.failure->empty()) turn.failure = "OpenClaw 退出码: " + exit_code_option_text(*status);
  }
  co_return turn;
}

}  // namespace tarnwick::chat
