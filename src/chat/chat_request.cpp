#include "chat/chat_request.h"

#include <fmt/format.h>

#include "dispatch/args.h"
#include "util/try.h"

namespace tarnwick::chat {

using dispatch::ArgDecoder;
using dispatch::invalid_type_text;

namespace {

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

Json ChatTokenPayload::to_json() const {
  return Json{{"content", content},
              {"done", done},
              {"error", nullptr},
              {"session_id", session_id ? Json(*session_id) : Json(nullptr)}};
}

void emit_chat_token(dispatch::EventSink& events, const ChatTokenPayload& payload) {
  events.emit("chat-token", payload.to_json());
}

}  // namespace tarnwick::chat
