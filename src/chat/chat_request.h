#pragma once
// What the page asks of a chat turn and what it is sent while the turn runs,
// shared by both routes of a turn (the running gateway, `openclaw agent`).
#include <expected>
#include <optional>
#include <string>

#include "config/document.h"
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

// An agent id as OpenClaw reads one: trimmed; an id of letters, digits, "_"
// and "-" (64 at most, not starting with either) in lower case; any other in
// lower case with each run of other characters made one "-", without "-" at
// its ends, cut to 64; "main" for what is left empty.
std::string normalized_agent_id(std::string_view id);

// The agent OpenClaw runs when a turn names none, by its configuration
// (`agents.list`): the first entry marked `default`, else the first entry,
// else "main".
std::string default_agent_id(const config::Document& config);

// The request as it goes to OpenClaw. Naming an agent makes OpenClaw file the
// turn under that agent's main session (its key "agent:<id>:main", on the
// command line and through the gateway alike), whatever session id comes with
// it: every chat would share that session's transcript. An id that names the
// default agent is left out, so that the chat's own session chooses it; any
// other stays.
ChatRequest request_for_openclaw(ChatRequest req, std::string_view default_agent);

// What a route made of a turn it took.
struct TurnResult {
  std::string reply;                   // what was handed on, joined
  std::optional<std::string> failure;  // the turn failed with this text
};

// The payload of a "chat-token" event: content, done, error, then the session
// the piece belongs to (null when the call named none). Only a closing event
// carries an error: what went wrong beside a reply that stands (the chat could
// not be listed); null in every other.
struct ChatTokenPayload {
  std::string content;
  bool done = false;
  std::optional<std::string> session_id;
  std::optional<std::string> error;
  Json to_json() const;
};

// Sends one "chat-token" event to the page.
void emit_chat_token(dispatch::EventSink& events, const ChatTokenPayload& payload);

}  // namespace tarnwick::chat
