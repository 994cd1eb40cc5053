/*
 * Decodes a chat request from the page and prepares the agent id that goes to the command line and
 * the gateway. A request arrives as an object or as up to five values in a fixed order. Agent ids
 * are normalized and compared with the default agent found in the configuration; an id naming that
 * agent is removed from the request. Also builds and sends the "chat-token" payload.
 */
#include "chat/chat_request.h"

#include <fmt/format.h>

#include <algorithm>

#include "dispatch/args.h"
#include "util/json_member.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::chat {

using dispatch::ArgDecoder;
using dispatch::invalid_type_text;

namespace {

// Finds one field by key in the object form, or by position in the array form. A field that is
// absent, or past the end of a shorter array, decodes as an empty optional rather than an error.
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
  // Names the field in the decoder's error, so "message" type errors read as "... at field
  // `message`".
  if (!d) return std::unexpected(fmt::format("{} at field `{}`", d.error(), key));
  return d;
}

}  // namespace

std::expected<ChatRequest, std::string> ChatRequest::decode_record(const Json& v) {
  if (!v.is_object() && !v.is_array()) return std::unexpected(invalid_type_text(v, "struct ChatRequest"));
  // An array of one to five values is accepted; an empty one is refused here, because a message is
  // required.
  if (v.is_array() && (v.empty() || v.size() > 5)) {
    return std::unexpected(fmt::format("invalid length {}, expected struct ChatRequest with 5 elements", v.size()));
  }
  // In the object form a missing `message` key has its own error. A present but null message
  // decodes to an empty optional and is refused just below.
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

// Example "a b%%c-": the fast path fails on the space, and the loop gives "a-b-c-". A run of
// several "%" yields one "-", because only a character following a kept one adds "-". The trimming
// below then gives "a-b-c".
std::string normalized_agent_id(std::string_view id) {
  const std::string lower = lower_ascii(trim_unicode(id));
  if (lower.empty()) return "main";
  const auto kept = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; };
  // Fast path: an id that is already valid is returned as lowercased and trimmed, with no
  // rewriting.
  if (lower.size() <= 64 && lower[0] != '_' && lower[0] != '-' && std::ranges::all_of(lower, kept)) return lower;
  std::string out;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (kept(lower[i])) {
      out += lower[i];
    } else if (i == 0 || kept(lower[i - 1])) {
      out += '-';
    }
  }
  const auto first = out.find_first_not_of('-');
  // An id made only of dropped characters, such as "%%%", falls back to "main".
  if (first == std::string::npos) return "main";
  // Strips leading and trailing "-" first, then cuts the result to 64 characters.
  out = out.substr(first, out.find_last_not_of('-') - first + 1).substr(0, 64);
  return out;
}

std::string default_agent_id(const config::Document& config) {
  const config::Document* agents = config.is_object() ? find_member(config, "agents") : nullptr;
  const config::Document* list = agents != nullptr && agents->is_object() ? find_member(*agents, "list") : nullptr;
  if (list == nullptr || !list->is_array()) return "main";
  const config::Document* chosen = nullptr;
  // Entries that are not objects are skipped. The first object entry is the fallback choice,
  // unless a later one is marked default.
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    if (chosen == nullptr) chosen = &entry;
    const auto marked = entry.find("default");
    // JavaScript's truth: any value but false, 0, "", null.
    if (marked != entry.end() && !(marked->is_null() || *marked == false || *marked == 0 || *marked == "")) {
      chosen = &entry;
      break;
    }
  }
  if (chosen == nullptr) return "main";
  const auto id = text_member(*chosen, "id");
  // A missing, non-string or blank id on the chosen entry gives "main"; any other is normalized.
  return normalized_agent_id(id && !trim_unicode(*id).empty() ? *id : "main");
}

ChatRequest request_for_openclaw(ChatRequest req, std::string_view default_agent) {
  // The agent id is kept when it contains "/", when it is blank, or when it normalizes to
  // something other than the default agent's id.
  if (req.agent_id && req.agent_id->find('/') == std::string::npos && !trim_unicode(*req.agent_id).empty() &&
      normalized_agent_id(*req.agent_id) == default_agent) {
    req.agent_id.reset();
  }
  return req;
}

Json ChatTokenPayload::to_json() const {
  // The test pins the serialized order as content, done, error, session_id; an absent error or
  // session becomes JSON null.
  return Json{{"content", content},
              {"done", done},
              {"error", error ? Json(*error) : Json(nullptr)},
              {"session_id", session_id ? Json(*session_id) : Json(nullptr)}};
}

void emit_chat_token(dispatch::EventSink& events, const ChatTokenPayload& payload) {
  events.emit("chat-token", payload.to_json());
}

}  // namespace tarnwick::chat
