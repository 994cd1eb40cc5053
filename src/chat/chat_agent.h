#pragma once
// One message to the agent: `openclaw agent` runs as a child, its output
// reaches the page as "chat-token" events while it is written, and the whole
// reply is the answer. A turn the provider failed is answered as a failure
// with the provider's own words.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/awaited.h"
#include "platform/async_child.h"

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

// The arguments after the program name.
std::vector<std::string> agent_arguments(const ChatRequest& req);

// The payload of a "chat-token" event: content, done, error, then the session
// the piece belongs to (null when the call named none).
Json chat_token(std::string_view content, bool done, const std::optional<std::string>& session_id);

// What a failed run printed on standard error that says why: the last line that
// names an error ("FailoverError: No API key found ..."), else its last line.
std::string run_error_text(std::string_view err);

// The command's body; the reads and the wait complete on `strand`.
dispatch::AwaitedReply chat_with_agent(dispatch::CommandRequest call, platform::AsyncChild::Executor strand);

}  // namespace tarnwick::chat
