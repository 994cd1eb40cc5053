/*
 * Turns each text frame from the gateway's port into a Frame, or into a sentence saying why it is
 * none. read_gateway_frame caps the size and parses the JSON. It then reads `type` and the members
 * of an event or a response through string_member and read_error, which return an error rather
 * than throw on a wrong type. hello_fault separately checks the handshake's welcome payload
 * against the wanted protocol number.
 */
#include "protocol/gateway_frames.h"

#include <fmt/format.h>

#include "util/json_member.h"
#include "util/json_read.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::protocol {
namespace {

std::string type_name(const Json& v) { return v.type_name(); }

// Builds the reason text the callers pass on: key `id` holding 1 gives "the member `id` is number
// where a string belongs".
std::string wrong_type(const char* key, const Json& v, const char* want) {
  return fmt::format("the member `{}` is {} where {} belongs", key, type_name(v), want);
}

// The refused response's error: its message and code, each a string when present.
std::expected<void, std::string> read_error(const Json& frame, Frame& out) {
  const Json* it = find_member(frame, "error");
  // An absent or null `error` leaves message and code empty; read_gateway_frame then fills in a
  // message for a refused response.
  if (it == nullptr || it->is_null()) return {};
  if (!it->is_object()) return std::unexpected(wrong_type("error", *it, "an object"));
  auto message = string_member(*it, "message");
  if (!message) return std::unexpected("in `error`: " + message.error());
  auto code = string_member(*it, "code");
  if (!code) return std::unexpected("in `error`: " + code.error());
  out.error_message = cut_text(message->value_or(""), k_error_text_limit);
  out.error_code = code->value_or("");
  // A `details` that is not an object is passed over. A string `details.code` replaces
  // `error.code`, so `code` C with `details.code` D yields D.
  if (const Json* details = find_member(*it, "details"); details != nullptr && details->is_object()) {
    auto detail_code = string_member(*details, "code");
    if (!detail_code) return std::unexpected("in `error.details`: " + detail_code.error());
    if (detail_code->has_value()) out.error_code = **detail_code;
  }
  return {};
}

}  // namespace

// A null member counts as present and not a string, so it is an error, not an absent member.
std::expected<std::optional<std::string>, std::string> string_member(const Json& object, const char* key) {
  const Json* v = find_member(object, key);
  if (v == nullptr) return std::optional<std::string>();
  if (!v->is_string()) return std::unexpected(wrong_type(key, *v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<Frame, std::string> read_gateway_frame(std::string_view text) {
  // Checked on the raw text before parsing, so an oversized frame is never parsed.
  if (text.size() > k_frame_limit)
    return std::unexpected(fmt::format("a frame of {} bytes is over the limit", text.size()));
  auto parsed = parse_json<Json>(text);
  if (!parsed) return std::unexpected("a frame is not JSON: " + parsed.error());
  const Json& frame = *parsed;
  if (!frame.is_object()) return std::unexpected("a frame is " + type_name(frame) + ", not an object");
  TW_TRY(type, string_member(frame, "type"));
  if (!type.has_value()) return std::unexpected(std::string("a frame has no `type`"));
  Frame out;
  // Copied for every type of frame; a frame without `payload` leaves it null.
  if (const Json* payload = find_member(frame, "payload")) out.payload = *payload;
  if (*type == "event") {
    TW_TRY(name, string_member(frame, "event"));
    if (!name.has_value()) return std::unexpected(std::string("an event has no name"));
    // `seq` may be absent, null or any number; only its type is checked, never its value.
    if (const Json* seq = find_member(frame, "seq"); seq != nullptr && !seq->is_number() && !seq->is_null()) {
      return std::unexpected(wrong_type("seq", *seq, "a number"));
    }
    out.type = Frame::Type::event;
    out.event = *name;
    return out;
  }
  if (*type == "res") {
    TW_TRY(id, string_member(frame, "id"));
    if (!id.has_value()) return std::unexpected(std::string("a response has no `id`"));
    const Json* ok = find_member(frame, "ok");
    // `ok` must be a JSON boolean, so the text "true" is refused as a string.
    if (ok == nullptr || !ok->is_boolean()) {
      return std::unexpected(ok == nullptr ? std::string("a response has no `ok`")
                                           : wrong_type("ok", *ok, "true or false"));
    }
    out.type = Frame::Type::response;
    out.id = *id;
    out.ok = ok->get<bool>();
    if (auto error = read_error(frame, out); !error) return std::unexpected(error.error());
    // A refused response always carries a message: without one, the whole frame's JSON stands in,
    // cut to the limit.
    if (!out.ok && out.error_message.empty()) {
      out.error_message = cut_text("the gateway refused without a message: " + frame.dump(), k_error_text_limit);
    }
    return out;
  }
  // Any other `type` string yields Type::other with only its payload set, for the caller to pass
  // over.
  return out;  // another kind of frame: nothing of ours
}

std::optional<std::string> hello_fault(const Json& payload, int protocol) {
  if (!payload.is_object()) return "the gateway's welcome is " + type_name(payload) + ", not an object";
  if (text_member(payload, "type") != "hello-ok") return std::string("the gateway's welcome is not `hello-ok`");
  const Json* version = find_member(payload, "protocol");
  // The version must be a JSON integer equal to `protocol`, so the string "3" fails even when 3 is
  // wanted.
  if (version == nullptr || !version->is_number_integer() || *version != protocol) {
    return fmt::format("the gateway speaks protocol {} where we asked for {}",
                       version == nullptr ? std::string("none") : cut_text(version->dump(), 40), protocol);
  }
  return std::nullopt;
}

}  // namespace tarnwick::protocol
