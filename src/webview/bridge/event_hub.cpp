/*
 * Parses the page's event targets and channel markers, builds the script that hands a payload to a
 * page callback, and keeps one window's listener registry. listen stores each listener under a
 * fresh id together with the page token last given to set_page, so that token must be set before
 * the page's calls arrive. emit walks the listeners in id order and has the host evaluate one
 * delivery script per match; channel messages and end markers go out the same way. page_gone
 * clears both the listeners and the token.
 */
#include "webview/bridge/event_hub.h"

#include <fmt/format.h>

#include "webview/host.h"

namespace tarnwick::webview {

// Null and kind "Any" give a target with no label; a bare string, or an object of any other string
// kind that has a string "label", gives that label; everything else gives nothing.
std::optional<EventTarget> parse_event_target(const Json& value) {
  if (value.is_null()) {
    return EventTarget{};
  }
  if (value.is_string()) {
    return EventTarget{value.get<std::string>()};
  }
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string()) {
    return std::nullopt;
  }
  const std::string kind = value["kind"].get<std::string>();
  if (kind == "Any") {
    return EventTarget{};
  }
  if (value.contains("label") && value["label"].is_string()) {
    return EventTarget{value["label"].get<std::string>()};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parse_channel(const Json& value) {
  // Only an unsigned integer id is accepted, so a negative or fractional value gives nothing.
  if (!value.is_object() || !value.contains("__channel__") || !value["__channel__"].is_number_unsigned()) {
    return std::nullopt;
  }
  return value["__channel__"].get<std::uint64_t>();
}

std::string deliver_script(std::string_view page, std::uint64_t callback, const Json& payload) {
  // Payload and page are both dumped as JSON, so the page token arrives as a quoted literal, and
  // invalid UTF-8 is replaced rather than thrown. For example, callback 7, payload {"a":1} and
  // page p1 give deliver(7,{"a":1},"p1").
  return fmt::format("window.__TARNWICK_INTERNALS__.deliver({},{},{});", callback,
                     payload.dump(-1, ' ', false, Json::error_handler_t::replace),
                     Json(page).dump(-1, ' ', false, Json::error_handler_t::replace));
}

EventHub::EventHub(Host& host, std::string window_label) : m_host(host), m_label(std::move(window_label)) {}

void EventHub::page_gone() {
  m_listeners.clear();
  m_page.clear();
}

std::uint64_t EventHub::listen(std::string event, EventTarget target, std::uint64_t handler) {
  // Ids start at 1 and keep counting after page_gone, so an id is not handed out twice by one hub.
  const std::uint64_t id = m_next_id++;
  // The listener keeps the token current at registration, which is where its deliveries are later
  // aimed.
  m_listeners.emplace(id, Listener{std::move(event), std::move(target), handler, m_page});
  return id;
}

bool EventHub::unlisten(std::string_view event, std::uint64_t id) {
  const auto it = m_listeners.find(id);
  // The event name must match as well, so a known id under a different event is left in place and
  // reported as false.
  if (it == m_listeners.end() || it->second.event != event) {
    return false;
  }
  m_listeners.erase(it);
  return true;
}

void EventHub::emit(const std::string& event, const Json& payload, const std::optional<std::string>& to_label) {
  // A label naming another window ends the emit before any listener is looked at.
  if (to_label && *to_label != m_label) {
    return;
  }
  for (const auto& [id, l] : m_listeners) {
    // With no label, every listener of the event is reached. With a label, which by now equals
    // this window's, listeners with no target label or with that same label are reached.
    if (l.event != event || (to_label && l.target.label && *l.target.label != *to_label)) {
      continue;
    }
    // The listener id goes along with the payload.
    m_host.evaluate(deliver_script(l.page, l.handler, Json{{"event", event}, {"id", id}, {"payload", payload}}));
  }
}

void EventHub::send_channel(const PageChannel& channel, std::uint64_t index, const Json& message) {
  m_host.evaluate(deliver_script(channel.page, channel.id, Json{{"index", index}, {"message", message}}));
}

void EventHub::end_channel(const PageChannel& channel, std::uint64_t end_index) {
  // The end marker uses the channel's callback and carries "end": true in place of a message.
  m_host.evaluate(deliver_script(channel.page, channel.id, Json{{"index", end_index}, {"end", true}}));
}

}  // namespace tarnwick::webview
