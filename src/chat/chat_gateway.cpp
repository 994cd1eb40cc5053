#include "chat/chat_gateway.h"

#include <memory>

#include <fmt/format.h>

#include "chat/clean_text.h"

#include "util/json_member.h"
#include "util/log.h"

namespace tarnwick::chat {
namespace {

constexpr log::Logger k_log("tarnwick::commands::chat");

// What the listener collects; written on the connection's strand, read after
// the final answer was posted to the turn.
struct Streamed {
  std::string reply;
  std::size_t text_length = 0;  // of the run's whole text so far, for events without a delta
  PieceCleaner cleaner;
};

std::string too_long_text() {
  return fmt::format("回复超过 {} MB 的上限，已结束本次对话", k_reply_limit / (1024 * 1024));
}

// The turn's failure in the user's words for the waits the turn ended itself.
std::string failure_text(const protocol::GatewayFailure& why, const GatewayLimits& limits) {
  using Kind = protocol::GatewayFailure::Kind;
  if (why.kind == Kind::timeout && why.code == protocol::k_accept_timeout) {
    return fmt::format("网关在 {:g} 秒内没有接受这次对话", limits.acceptance.count() / 1000.0);
  }
  if (why.kind == Kind::timeout && why.code == protocol::k_idle_timeout) {
    return fmt::format("网关已 {:g} 秒没有发来这次对话的任何进展，已停止等待", limits.inactivity.count() / 1000.0);
  }
  if (why.kind == Kind::timeout) return "网关没有及时完成这次对话: " + why.text;
  if (why.kind == Kind::lost) return "网关连接中断: " + why.text;
  return why.text;
}

// Why the final answer is not the end of our run; nothing when it is.
std::optional<std::string> final_fault(const Json& answer, const std::string& run_id) {
  if (!answer.is_object()) return "网关对这次对话的回答不是对象";
  const auto id = text_member(answer, "runId");
  if (answer.contains("runId") && id != run_id) return "网关的回答属于另一次对话";
  const auto status = text_member(answer, "status");
  if (status != "ok") {
    const auto summary = text_member(answer, "summary");
    return "网关未能完成这次对话: " + (summary ? *summary : std::string("没有说明原因"));
  }
  return std::nullopt;
}

}  // namespace

Json agent_params(const ChatRequest& req, const std::string& idempotency_key) {
  Json params = {{"message", req.message}, {"idempotencyKey", idempotency_key}};
  if (req.session_id) params["sessionId"] = *req.session_id;
  if (req.agent_id && !req.agent_id->empty() && req.agent_id->find('/') == std::string::npos) {
    params["agentId"] = *req.agent_id;
  }
  if (req.thinking) params["thinking"] = *req.thinking;
  return params;
}

std::string final_reply_text(const Json& result) {
  std::string text;
  const Json payloads = result.is_object() ? result.value("payloads", Json::array()) : Json::array();
  for (const auto& p : payloads) {
    if (!p.is_object() || !p.value("text", Json()).is_string()) continue;
    if (!text.empty()) text += "\n\n";
    text += p["text"].get<std::string>();
  }
  return text;
}

boost::asio::awaitable<std::expected<TurnResult, protocol::GatewayFailure>> chat_through_gateway(
    const ChatRequest& req, dispatch::EventSink& events, GatewayLimits limits, std::function<void()> on_accepted) {
  using protocol::ListenVerdict;
  const std::string run_id = protocol::new_idempotency_key();
  auto streamed = std::make_shared<Streamed>();
  protocol::GatewayRequest request;
  request.method = "agent";
  request.params = agent_params(req, run_id);
  request.expect_final = true;
  request.timeout = std::chrono::hours(2);
  request.accept_timeout = limits.acceptance;
  request.idle_timeout = limits.inactivity;
  if (limits.port) request.port = limits.port;
  request.on_accepted = std::move(on_accepted);
  const std::optional<std::string> session = req.session_id;
  request.listener = [streamed, run_id, session, &events](const std::string& name, const Json& payload) {
    // A run id that is no string is as good as none: the event is not ours.
    if (name != "agent" || !payload.is_object() || text_member(payload, "runId") != run_id) return ListenVerdict{};
    // Any event of our run is progress (a tool's start and end as much as text).
    const ListenVerdict progress{ListenVerdict::Kind::progress, {}};
    if (text_member(payload, "stream") != "assistant") return progress;
    const Json* data_member = find_member(payload, "data");
    if (data_member == nullptr || !data_member->is_object()) return progress;
    const Json& data = *data_member;
    const auto delta = text_member(data, "delta");
    const auto text = text_member(data, "text");
    std::string piece;
    if (delta) {
      piece = *delta;
    } else if (text && text->size() > streamed->text_length) {
      piece = text->substr(streamed->text_length);
    }
    if (text) streamed->text_length = text->size();
    piece = streamed->cleaner.feed(piece);
    if (piece.empty()) return progress;
    if (streamed->reply.size() + piece.size() > k_reply_limit)
      return ListenVerdict{ListenVerdict::Kind::stop, too_long_text()};
    emit_chat_token(events, {piece, false, session});
    streamed->reply += piece;
    return progress;
  };
  k_log.info("[聊天] 经网关发送消息 (run {})", run_id);
  auto answer = co_await protocol::gateway_call(std::move(request));
  TurnResult turn;
  turn.reply = streamed->reply;
  if (!answer) {
    if (answer.error().use_fallback() && streamed->reply.empty()) co_return std::unexpected(answer.error());
    turn.failure = failure_text(answer.error(), limits);
    k_log.warn("[聊天] 经网关的对话失败 (run {}): {}", run_id, *turn.failure);
    co_return turn;
  }
  if (auto fault = final_fault(*answer, run_id)) {
    turn.failure = std::move(fault);
    k_log.warn("[聊天] 网关的回答不可用 (run {}): {}", run_id, *turn.failure);
    co_return turn;
  }
  // A reply the gateway finished without streaming it (a cached run, a
  // command's answer) is handed on whole.
  if (turn.reply.empty()) {
    PieceCleaner cleaner;
    const Json result = answer->contains("result") ? (*answer)["result"] : Json::object();
    const std::string whole = cleaner.feed(final_reply_text(result));
    if (whole.size() > k_reply_limit) {
      turn.failure = too_long_text();
      co_return turn;
    }
    if (!whole.empty()) {
      emit_chat_token(events, {whole, false, session});
      turn.reply = whole;
    }
  }
  if (turn.reply.empty()) turn.failure = "网关结束了这次对话，但没有给出任何回复";
  co_return turn;
}

}  // namespace tarnwick::chat
