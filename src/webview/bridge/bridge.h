#pragma once
// The road from the page to the back end and back: every call the page sends
// arrives here on the main loop; application commands go to the dispatcher,
// "plugin:" names through the permission list to their plugin. Every call is
// answered exactly once, on the main loop.
#include <memory>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"
#include "webview/bridge/event_hub.h"
#include "webview/context/app_context.h"
#include "webview/plugins/plugin.h"

namespace tarnwick::webview {

struct BridgeCall {
  std::string name;
  Json args;
  std::string window = "main";
  ContentKind content = ContentKind::local;
  dispatch::Payload payload = dispatch::Payload::json;  // bytes: the page sent raw bytes, `args` is empty
};

struct BridgeOptions {
  bool automation = false;  // accept the test hooks of automation sessions
  unsigned workers = 0;     // 0: one per processor core
};

class Bridge final : public dispatch::EventSink {
 public:
  Bridge(const AppContext& context, dispatch::CommandTable table, Host& host, BridgeOptions options = {});
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void call(BridgeCall call, dispatch::Responder::Sink answer);
  // Back-end events, from any thread.
  void emit(const std::string& event, const Json& payload) override;

  // The script added to every page before its own: the bridge object (only on
  // the given origins, with `key` proving our own page), then the plugins'.
  std::string page_script(std::string_view key, const std::vector<std::string>& origins) const;

  EventHub& events() { return m_events; }

 private:
  bool internal_call(const BridgeCall& call, const dispatch::Responder& reply);
  void plugin_call(const BridgeCall& call, const PluginCommand& pc, const dispatch::Responder& reply);

  const AppContext& m_context;
  Host& m_host;
  BridgeOptions m_options;
  EventHub m_events;
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  dispatch::Dispatcher m_dispatcher;  // last: its workers stop before the rest goes
};

}  // namespace tarnwick::webview
