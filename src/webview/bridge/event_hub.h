#pragma once
// Events and channels towards the page. Listeners are page callbacks that the
// page registered through "plugin:event|listen"; delivery evaluates a script
// that hands the payload to the callback. Main loop only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tarnwick::webview {

class Host;

struct EventTarget {
  std::optional<std::string> label;  // none: any target
};

// {"kind": "Any"} or {"kind": "AnyLabel", "label": ...}; a bare text is a label.
std::optional<EventTarget> parse_event_target(const Json& value);
// The wire form of a page channel: {"__channel__": id}.
std::optional<std::uint64_t> parse_channel(const Json& value);

// A channel of one document: its messages reach that document or nothing, never
// a callback of the same id in the document that replaced it.
struct PageChannel {
  std::string page;
  std::uint64_t id = 0;
};

// The script that hands `payload` to callback `callback` of document `page`;
// any other document ignores it.
std::string deliver_script(std::string_view page, std::uint64_t callback, const Json& payload);

class EventHub {
 public:
  EventHub(Host& host, std::string window_label);

  // The document that is calling: each page load draws a token of its own and
  // sends it with every call; the window sets it before handing the call to
  // the bridge, and listeners and channels are bound to it.
  void set_page(std::string page) { m_page = std::move(page); }
  // The document went (a new load of the main frame, or its process died):
  // every listener of it goes too.
  void page_gone();
  PageChannel channel(std::uint64_t id) const { return {m_page, id}; }

  std::uint64_t listen(std::string event, EventTarget target, std::uint64_t handler);
  bool unlisten(std::string_view event, std::uint64_t id);
  // To every listener of the event; with `to_label`, only when it names this
  // window, and then to listeners of any target or of that label.
  void emit(const std::string& event, const Json& payload, const std::optional<std::string>& to_label = {});
  std::size_t listener_count() const { return m_listeners.size(); }

  // Channel messages carry their index from 0; the end marker carries the index
  // after the last message. The page reorders them.
  void send_channel(const PageChannel& channel, std::uint64_t index, const Json& message);
  void end_channel(const PageChannel& channel, std::uint64_t end_index);

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::uint64_t handler = 0;
    std::string page;
  };
  Host& m_host;
  std::string m_label;
  std::string m_page;
  std::uint64_t m_next_id = 1;
  std::map<std::uint64_t, Listener> m_listeners;
};

}  // namespace tarnwick::webview
