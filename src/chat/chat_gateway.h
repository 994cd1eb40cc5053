#pragma once
// A chat turn through the running gateway's `agent` method on our own
// connection: the reply's pieces arrive as the gateway's "agent" events while
// the model writes them, and are handed on at once as "chat-token" events. The
// gateway keeps the transcript and the session index itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chat/chat_request.h"
#include "dispatch/awaited.h"
#include "protocol/gateway_client.h"

namespace tarnwick::chat {

// The most of a reply that is kept; a longer one ends the turn with an error.
inline constexpr std::size_t k_reply_limit = 8 * 1024 * 1024;

// How long a turn waits: for the gateway to accept it, and after that for the
// next event of its run (text, a tool's start or end).
struct GatewayLimits {
  std::chrono::milliseconds acceptance = std::chrono::seconds(30);
  std::chrono::milliseconds inactivity = std::chrono::minutes(10);
  std::uint16_t port = 0;  // 0: the gateway's own
};

// The `agent` method's parameters for the request (a model id, provider/model,
// names no agent; an empty one neither).
Json agent_params(const ChatRequest& req, const std::string& idempotency_key);

// The reply text the gateway reports for a finished run (its payloads' texts,
// those that are strings).
std::string final_reply_text(const Json& result);

// Sends the turn through the gateway and streams it. The failure is the
// connection's when the gateway could not take the turn at all; the caller
// then runs the command line instead. The reply is cleaned of control and
// format characters as it streams; a turn that ends with no reply, an answer
// that is not our run's success, a reply over the limit and a wait over a
// limit are failures. `on_accepted` is called (on the connection's strand) once
// the gateway has accepted the turn.
boost::asio::awaitable<std::expected<TurnResult, protocol::GatewayFailure>> chat_through_gateway(
    const ChatRequest& req, dispatch::EventSink& events, GatewayLimits limits = {},
    std::function<void()> on_accepted = {});

}  // namespace tarnwick::chat
