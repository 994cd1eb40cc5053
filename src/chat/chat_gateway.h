#pragma once
// A chat turn through the running gateway's `agent` method on our own
// connection: the reply's pieces arrive as the gateway's "agent" events while
// the model writes them, and are handed on at once as "chat-token" events. The
// gateway keeps the transcript and the session index itself.
#include <optional>
#include <string>

#include "chat/chat_agent.h"
#include "dispatch/awaited.h"
#include "gateway/gateway_client.h"

namespace tarnwick::chat {

struct GatewayTurn {
  std::string reply;                   // what was handed on, joined
  std::optional<std::string> failure;  // the turn failed with this text
};

// The `agent` method's parameters for the request (a model id, provider/model,
// names no agent; an empty one neither).
Json agent_params(const ChatRequest& req, const std::string& idempotency_key);

// The reply text the gateway reports for a finished run (its payloads' texts).
std::string final_reply_text(const Json& result);

// Sends the turn through the gateway and streams it. The failure is the
// connection's when the gateway could not take the turn at all; the caller
// then runs the command line instead.
boost::asio::awaitable<std::expected<GatewayTurn, gateway::GatewayFailure>> chat_through_gateway(
    const ChatRequest& req, EventSink& events);

}  // namespace tarnwick::chat
