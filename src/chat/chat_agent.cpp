#include "chat/chat_agent.h"

#include <memory>

#include "chat/chat_gateway.h"
#include "chat/clean_text.h"
#include "chat/reply_stream.h"
#include "chat/session_store.h"
#include "dispatch/args.h"
#include "platform/file_system.h"
#include "shell/paths.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::chat {

using dispatch::arg;
using dispatch::ArgDecoder;
using dispatch::AwaitedReply;
using dispatch::CommandRequest;
using dispatch::EventSink;
using dispatch::invalid_type_text;
using shell::exit_code_text;
using shell::find_openclaw;
using shell::openclaw_environment;

namespace {

namespace asio = boost::asio;

constexpr log::Logger k_log("tarnwick::commands::chat");
constexpr std::size_t k_read_size = 1024;
// Of standard error only the end is kept for the failure text.
constexpr std::size_t k_kept_error_bytes = 64 * 1024;

std::string shown(const std::optional<std::string>& v) { return v ? fmt::format("Some(\"{}\")", *v) : "None"; }

template <typename T>
std::expected<std::optional<T>, std::string> record_field(const Json& v, std::size_t index, std::string_view key) {
  const Json* value = nullptr;
  if (v.is_object()) {
    if (const auto it = v.find(key); it != v.end()) value = &*it;
  } else if (index < v.size()) {
    value = &v[index];
  }
  if (value == nullptr) return std::optional<T>{};
  auto d = ArgDecoder<std::optional<T>>::decode(*value);
  if (!d) return std::unexpected(fmt::format("{} at field `{}`", d.error(), key));
  return d;
}

}  // namespace

std::expected<ChatRequest, std::string> ChatRequest::decode_record(const Json& v) {
  if (!v.is_object() && !v.is_array()) return std::unexpected(invalid_type_text(v, "struct ChatRequest"));
  if (v.is_array() && (v.empty() || v.size() > 5)) {
    return std::unexpected(fmt::format("invalid length {}, expected struct ChatRequest with 5 elements", v.size()));
  }
  if (v.is_object() && !v.contains("message")) return std::unexpected(std::string("missing field `message`"));
  ChatRequest r;
  TW_TRY(message, record_field<std::string>(v, 0, "message"));
  if (!message) return std::unexpected(invalid_type_text(Json(nullptr), "a string") + " at field `message`");
  TW_TRY(session_id, record_field<std::string>(v, 1, "session_id"));
  TW_TRY(agent_id, record_field<std::string>(v, 2, "agent_id"));
  TW_TRY(thinking, record_field<std::string>(v, 3, "thinking"));
  TW_TRY(local, record_field<bool>(v, 4, "local"));
  r.message = std::move(*message);
  r.session_id = std::move(session_id);
  r.agent_id = std::move(agent_id);
  r.thinking = std::move(thinking);
  r.local = local;
  return r;
}

std::vector<std::string> agent_arguments(const ChatRequest& req) {
  std::vector<std::string> args{"agent"};
  if (req.local.value_or(true)) args.emplace_back("--local");
  args.insert(args.end(), {"--message", req.message});
  if (req.session_id) args.insert(args.end(), {"--session-id", *req.session_id});
  // A model id (provider/model) names no agent.
  if (req.agent_id && req.agent_id->find('/') == std::string::npos) args.insert(args.end(), {"--agent", *req.agent_id});
  if (req.thinking) args.insert(args.end(), {"--thinking", *req.thinking});
  return args;
}

Json chat_token(std::string_view content, bool done, const std::optional<std::string>& session_id) {
  return Json{{"content", content},
              {"done", done},
              {"error", nullptr},
              {"session_id", session_id ? Json(*session_id) : Json(nullptr)}};
}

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

namespace {

// One turn through `openclaw agent`: its output streamed as it is printed.
struct CliTurn {
  std::string reply;
  std::optional<std::string> failure;
};

asio::awaitable<std::expected<CliTurn, std::string>> run_cli_turn(const ChatRequest& req, EventSink& events,
                                                                  platform::AsyncChild::Executor strand) {
  const auto program = find_openclaw();
  if (!program) co_return std::unexpected(std::string("找不到 openclaw 命令"));
  const std::vector<std::string> args = agent_arguments(req);
  k_log.info("[聊天] 执行命令: {} {}", *program, join(args, " "));

  auto child = platform::AsyncChild::start(strand, {*program, args, openclaw_environment()});
  if (!child) co_return std::unexpected("启动 OpenClaw 失败: " + child.error().text);
  auto errors = platform::ErrorDrain::start(
      strand, *child,
      {k_read_size, k_kept_error_bytes, platform::ErrorDrain::Keep::last, [](std::string_view piece) {
         k_log.debug("[OpenClaw Stderr] {}", trim_unicode(decode_utf8_lossy(piece)));
       }});

  ReplyStream stream;
  CliTurn turn;
  auto hand_on = [&](const std::string& piece) {
    if (piece.empty()) return;
    events.emit("chat-token", chat_token(piece, false, req.session_id));
    turn.reply += piece;
  };
  for (;;) {
    const std::string bytes = co_await (*child)->read_out(k_read_size);
    if (bytes.empty()) break;
    hand_on(stream.feed(bytes));
  }
  hand_on(stream.finish());
  const std::string error_text = decode_utf8_lossy(co_await errors->finish());
  const auto status = co_await (*child)->wait();
  if (!status) co_return std::unexpected(status.error().text);
  if (!status->success()) k_log.error("[聊天] 进程退出非零: {}", exit_code_text(*status));
  if (!status->success() && trim_unicode(turn.reply).empty()) {
    turn.failure = run_error_text(error_text);
    if (turn.failure->empty()) turn.failure = "OpenClaw 退出码: " + exit_code_text(*status);
  }
  co_return turn;
}

}  // namespace

AwaitedReply chat_with_agent(CommandRequest call, platform::AsyncChild::Executor strand) {
  auto decoded = arg<ChatRequest>(call, "req");
  if (!decoded) co_return std::unexpected(decoded.error());
  ChatRequest req = std::move(*decoded);
  k_log.info("[聊天] 收到消息: {}, Session: {}, Agent: {}, Thinking: {}", req.message, shown(req.session_id),
             shown(req.agent_id), shown(req.thinking));

  // Where this turn's entries will be appended, to read only those afterwards.
  auto& files = platform::real_file_system();
  const auto transcript = req.session_id ? transcript_path(*req.session_id) : std::nullopt;
  std::uint64_t transcript_start = 0;
  if (transcript) {
    if (auto f = files.open_readable(*transcript)) transcript_start = (*f)->size();
  }

  EventSink& events = *call.events;
  std::string reply;
  std::optional<std::string> failure;
  // The running gateway takes the turn, whatever mode the page asked for; the
  // command line runs it when the gateway cannot: in local mode when no
  // gateway listens, else in the mode the page asked for.
  auto through_gateway = co_await chat_through_gateway(req, events);
  if (through_gateway) {
    reply = std::move(through_gateway->reply);
    failure = std::move(through_gateway->failure);
  } else {
    const bool down = through_gateway.error().code == protocol::k_no_listener;
    k_log.info("[聊天] 网关不可用 ({}), 改用命令行{}", through_gateway.error().text, down ? " (本地模式)" : "");
    if (down) req.local = true;
    auto turn = co_await run_cli_turn(req, events, strand);
    if (!turn) co_return std::unexpected(turn.error());
    reply = std::move(turn->reply);
    failure = std::move(turn->failure);
  }

  // A provider's failure: the turn in the transcript records the provider's
  // error (or its abort) in place of a reply.
  if (transcript) {
    if (auto recorded = failed_turn_error(*transcript, transcript_start)) {
      failure = recorded;
    } else if (!failure) {
      // A turn that ran out of time is recorded as aborted, and OpenClaw prints
      // its own message ("Request timed out before a response was generated...")
      // in place of a reply and exits 0.
      if (const auto aborted = failed_turn_error(*transcript, transcript_start, true)) {
        failure = !trim_unicode(reply).empty() ? trimmed(reply) : *aborted;
      }
    }
  }

  // A session the agent keeps a transcript of is listed from now on.
  if (req.session_id && transcript && files.exists(*transcript)) {
    register_session(*req.session_id, req.agent_id.value_or("default"), now_ms());
  }
  events.emit("chat-token", chat_token("", true, req.session_id));
  k_log.info("[聊天] ✓ 响应完成 ({} chars)", reply.size());
  if (failure) {
    k_log.error("[聊天] 模型调用失败: {}", *failure);
    co_return std::unexpected(*failure);
  }
  co_return trimmed(reply);
}

}  // namespace tarnwick::chat
