#pragma once
// The gateway's frames read with every member's type checked: whatever
// listens on the gateway's port may send anything, and a member of the wrong
// type is a malformed frame (told in words), never an exception.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tarnwick::protocol {

// The largest frame we read; a longer one is a malformed frame.
inline constexpr std::size_t k_frame_limit = 16 * 1024 * 1024;
// The most of an error's text that is kept (logged and shown).
inline constexpr std::size_t k_error_text_limit = 2000;

struct Frame {
  enum class Type { event, response, other };
  Type type = Type::other;
  std::string event;          // an event's name
  std::string id;             // a response's request id
  bool ok = false;            // a response's verdict
  Json payload;               // null when the frame has none
  std::string error_message;  // a refused response: `error.message`, cut to the limit
  std::string error_code;     // `error.details.code` when there is one, else `error.code`
};

// The frame a text holds, or why it is none of the gateway's frames.
std::expected<Frame, std::string> read_gateway_frame(std::string_view text);

// A member that is a string: its text; absent: nothing; anything else: an error.
std::expected<std::optional<std::string>, std::string> string_member(const Json& object, const char* key);

// What a `hello-ok` payload lacks to open the connection at `protocol`; nothing when it is right.
std::optional<std::string> hello_fault(const Json& payload, int protocol);

}  // namespace tarnwick::protocol
