#pragma once
// What the page asks of a chat turn and what it is sent while the turn runs,
// shared by both routes of a turn (the running gateway, `openclaw agent`).
#include <expected>
#include <optional>
#include <string>

#include "dispatch/command.h"
#include "util/json.h"

namespace tarnwick::chat {

struct ChatRequest {
  std::string message;
  std::optional<std::string> session_id;
  std::optional<std::string> agent_id;
  std::optional<std::string> thinking;
  std::optional<bool> local;
  // The object form, or the five values in this order.
  static std::expected<ChatRequest, std::string> decode_record(const Json& v);
};

// What a route made of a turn it took.
struct TurnResult {
  std::string reply;                   // what was handed on, joined
  std::optional<std::string> failure;  // the turn failed with this text
};

// The payload of a "chat-token" event: content, done, error (null in every
// event sent here), then the session the piece belongs to (null when the call
// named none).
struct ChatTokenPayload {
  std::string content;
  bool done = false;
  std::optional<std::string> session_id;
  Json to_json() const;
};

// Sends one "chat-token" event to the page.
void emit_chat_token(dispatch::EventSink& events, const ChatTokenPayload& payload);

}  // namespace tarnwick::chat
