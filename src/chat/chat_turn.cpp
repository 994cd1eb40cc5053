#include "chat/chat_turn.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "chat/chat_agent.h"
#include "chat/chat_gateway.h"
#include "chat/chat_request.h"
#include "chat/session_store.h"
#include "config/document.h"
#include "dispatch/args.h"
#include "platform/file_system.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::chat {

using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandRequest;
using dispatch::EventSink;

namespace {

namespace asio = boost::asio;

constexpr log::Logger k_log("tarnwick::commands::chat");

// The session's entry in the index, made once the turn is accepted (the
// gateway's acceptance, or the child's start), so that a chat whose reply is
// cut off (the window closed) is listed all the same. It runs beside the turn
// on the call's strand; the closing event waits for it.
class SessionRegistration {
 public:
  SessionRegistration(const ChatRequest& req, asio::any_io_executor strand)
      : m_state(std::make_shared<State>(strand, req.session_id, req.agent_id.value_or("default"))) {}

  // From any thread; only the first call counts. What the gateway's
  // acceptance calls holds only this.
  std::function<void()> starter() const {
    return [state = m_state] { begin(state); };
  }

  // On the strand: until a begun registration has ended.
  asio::awaitable<void> finished() {
    if (!m_state->requested) co_return;
    while (!m_state->done) {
      boost::system::error_code ignored;
      co_await m_state->signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  }

  // On the strand, at the turn's end: once a begun registration has ended, one
  // that failed (the index's lock held, the disk full) is tried once more. Why
  // the chat is still not in the index, when it is not.
  asio::awaitable<std::optional<std::string>> settled() {
    co_await finished();
    if (!m_state->failure) co_return std::nullopt;
    auto again = co_await register_session(*m_state->session_id, m_state->model, now_ms());
    if (again) {
      k_log.info("[聊天] 再次注册会话成功: {}", *m_state->session_id);
      co_return std::nullopt;
    }
    k_log.warn("[聊天] 再次注册会话失败: {}", again.error());
    co_return again.error();
  }

 private:
  struct State {
    State(asio::any_io_executor ex, std::optional<std::string> id, std::string agent)
        : strand(ex),
          signal(ex, asio::steady_timer::time_point::max()),
          session_id(std::move(id)),
          model(std::move(agent)) {}
    asio::any_io_executor strand;
    asio::steady_timer signal;  // cancelled when the registration has ended
    const std::optional<std::string> session_id;
    const std::string model;
    std::atomic<bool> requested{false};
    bool done = false;                   // on the strand
    std::optional<std::string> failure;  // on the strand: why the registration failed
  };

  static void begin(const std::shared_ptr<State>& state) {
    if (!state->session_id || state->requested.exchange(true)) return;
    asio::co_spawn(state->strand, run(state), [state](std::exception_ptr) {
      state->done = true;
      state->signal.cancel();
    });
  }

  static asio::awaitable<void> run(std::shared_ptr<State> state) {
    auto registered = co_await register_session(*state->session_id, state->model, now_ms());
    if (!registered) {
      k_log.warn("[聊天] 注册会话失败: {}", registered.error());
      state->failure = registered.error();
    }
  }

  std::shared_ptr<State> m_state;
};

}  // namespace

AwaitedReply chat_with_agent(CommandRequest call, platform::AsyncChild::Executor strand) {
  TW_CO_TRY(req, arg<ChatRequest>(call, "req"));
  k_log.info("[聊天] 收到消息: {}, Session: {}, Agent: {}, Thinking: {}", req.message, some_or_none(req.session_id),
             some_or_none(req.agent_id), some_or_none(req.thinking));

  // Where this turn's entries will be appended, to read only those afterwards.
  auto& files = platform::real_file_system();
  const auto transcript_before = req.session_id ? transcript_path(*req.session_id) : std::nullopt;
  std::uint64_t transcript_start = 0;
  if (transcript_before) {
    if (auto f = files.open_readable(*transcript_before)) transcript_start = (*f)->size();
  }

  EventSink& events = *call.events;
  SessionRegistration registration(req, strand);
  // Both routes are given the request as OpenClaw is to see it; the session is
  // registered with the agent id as the page gave it.
  const auto config = config::load_openclaw_config();
  ChatRequest sent = request_for_openclaw(req, config ? default_agent_id(*config) : std::string("main"));
  TurnResult turn;
  // The running gateway takes the turn, whatever mode the page asked for; the
  // command line runs it when the gateway cannot: in local mode when no
  // gateway listens, else in the mode the page asked for.
  // Made before it is awaited: GCC 12 mishandles a temporary inside a co_await.
  auto gateway_turn = chat_through_gateway(sent, events, GatewayLimits{}, registration.starter());
  auto through_gateway = co_await std::move(gateway_turn);
  if (through_gateway) {
    turn = std::move(*through_gateway);
  } else {
    const bool down = through_gateway.error().code == protocol::k_no_listener;
    k_log.info("[聊天] 网关不可用 ({}), 改用命令行{}", through_gateway.error().text, down ? " (本地模式)" : "");
    if (down) sent.local = true;
    auto cli_turn = chat_through_command_line(sent, events, strand, registration.starter());
    auto through_cli = co_await std::move(cli_turn);
    if (!through_cli) {
      co_await registration.finished();
      co_return std::unexpected(through_cli.error());
    }
    turn = std::move(*through_cli);
  }
  std::optional<std::string>& failure = turn.failure;

  // A provider's failure: the turn in the transcript records the provider's
  // error (or its abort) in place of a reply. The transcript is the one the
  // index names for the session now, where OpenClaw wrote the turn; one it did
  // not name before the turn is this turn's to read whole.
  const auto transcript = req.session_id ? transcript_path(*req.session_id) : std::nullopt;
  if (transcript != transcript_before) transcript_start = 0;
  if (transcript) {
    if (auto recorded = failed_turn_error(*transcript, transcript_start)) {
      failure = recorded;
    } else if (!failure) {
      // A turn that ran out of time is recorded as aborted, and OpenClaw prints
      // its own message ("Request timed out before a response was generated...")
      // in place of a reply and exits 0.
      if (const auto aborted = failed_turn_error(*transcript, transcript_start, true)) {
        failure = !trim_unicode(turn.reply).empty() ? trimmed(turn.reply) : *aborted;
      }
    }
  }

  // The reply stands whatever becomes of the registration; a chat that is
  // still not listed is said so in the closing event.
  const auto unlisted = co_await registration.settled();
  ChatTokenPayload closing{"", true, req.session_id};
  if (unlisted) closing.error = "这次对话未能加入会话列表: " + *unlisted;
  emit_chat_token(events, closing);
  k_log.info("[聊天] ✓ 响应完成 ({} chars)", turn.reply.size());
  if (failure) {
    k_log.error("[聊天] 模型调用失败: {}", *failure);
    co_return std::unexpected(*failure);
  }
  co_return trimmed(turn.reply);
}

}  // namespace tarnwick::chat
