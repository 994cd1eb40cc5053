#include "chat/chat_gateway.h"

// GCC 12 mistakes the allocation of Asio's coroutine frames for a mismatched
// new and delete pair (a false positive of -Wmismatched-new-delete).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <memory>

#include "util/log.h"

namespace tarnwick::chat {
namespace {

constexpr log::Logger k_log("tarnwick::commands::chat");

// What the listener collects; written on the connection's strand, read after
// the final answer was posted to the turn.
struct Streamed {
  std::string reply;
  std::size_t text_length = 0;  // of the run's whole text so far, for events without a delta
};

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

boost::asio::awaitable<std::expected<GatewayTurn, gateway::GatewayFailure>> chat_through_gateway(
    const ChatRequest& req, EventSink& events) {
  const std::string run_id = gateway::new_idempotency_key();
  auto streamed = std::make_shared<Streamed>();
  gateway::GatewayRequest request;
  request.method = "agent";
  request.params = agent_params(req, run_id);
  request.expect_final = true;
  request.timeout = std::chrono::hours(2);
  const std::optional<std::string> session = req.session_id;
  request.listener = [streamed, run_id, session, &events](const std::string& name, const Json& payload) {
    if (name != "agent" || !payload.is_object() || payload.value("runId", "") != run_id) return;
    if (payload.value("stream", "") != "assistant") return;
    const Json data = payload.value("data", Json::object());
    if (!data.is_object()) return;
    std::string piece;
    if (data.value("delta", Json()).is_string()) {
      piece = data["delta"].get<std::string>();
    } else if (data.value("text", Json()).is_string()) {
      const std::string text = data["text"].get<std::string>();
      if (text.size() > streamed->text_length) piece = text.substr(streamed->text_length);
    }
    if (data.value("text", Json()).is_string()) streamed->text_length = data["text"].get<std::string>().size();
    if (piece.empty()) return;
    events.emit("chat-token", chat_token(piece, false, session));
    streamed->reply += piece;
  };
  k_log.info("[聊天] 经网关发送消息 (run {})", run_id);
  auto answer = co_await gateway::gateway_call(std::move(request));
  GatewayTurn turn;
  turn.reply = streamed->reply;
  if (!answer) {
    if (answer.error().use_fallback() && streamed->reply.empty()) co_return std::unexpected(answer.error());
    turn.failure = answer.error().kind == gateway::GatewayFailure::Kind::lost
                       ? "网关连接中断: " + answer.error().text
                       : answer.error().text;
    co_return turn;
  }
  // A reply the gateway finished without streaming it (a cached run, a
  // command's answer) is handed on whole.
  if (turn.reply.empty()) {
    const std::string whole = final_reply_text(answer->value("result", Json::object()));
    if (!whole.empty()) {
      events.emit("chat-token", chat_token(whole, false, session));
      turn.reply = whole;
    }
  }
  co_return turn;
}

}  // namespace tarnwick::chat
