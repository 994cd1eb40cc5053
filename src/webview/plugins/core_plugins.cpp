// The framework's own parts that the page uses: the application's identity and
// the event bridge.
#include "dispatch/args.h"
#include "util/try.h"
#include "webview/bridge/event_hub.h"
#include "webview/context/app_context.h"
#include "webview/plugins/plugin.h"

namespace tarnwick::webview {

using dispatch::arg;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::invalid_args_text;
using dispatch::optional_arg;
using dispatch::Responder;

namespace {

// Answers the page's questions about the application's identity from the context. The context is
// held by reference, so it has to outlive the plugin.
class AppPlugin : public Plugin {
 public:
  explicit AppPlugin(const AppContext& context) : m_context(context) {}
  std::string_view name() const override { return "app"; }
  bool handle(std::string_view command, const CommandRequest&, const Responder& reply) override {
    if (command == "version") {
      reply.resolve(m_context.package.version);
    } else if (command == "name") {
      reply.resolve(m_context.package.name);
    } else if (command == "identifier") {
      reply.resolve(m_context.identifier);
    } else {
      // Any other command is not this plugin's, and the call gets the not-found text.
      return false;
    }
    return true;
  }

 private:
  const AppContext& m_context;
};

// Passes the page's event calls on to the hub. listen registers a page handler by its number and
// unlisten removes one by event id. emit passes no label, and emit_to passes the target's label.
class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(EventHub& events) : m_events(events) {}
  std::string_view name() const override { return "event"; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command == "listen") {
      reply(listen(call));
    } else if (command == "unlisten") {
      reply(unlisten(call));
    } else if (command == "emit" || command == "emit_to") {
      reply(emit(call, command == "emit_to"));
    } else {
      return false;
    }
    return true;
  }

 private:
  // An absent target is handed to parse_event_target as null. A target it cannot parse refuses the
  // call with the invalid-arguments text for "target".
  static std::expected<EventTarget, std::string> target_arg(const CommandRequest& call) {
    TW_TRY(raw, optional_arg<Json>(call, "target"));
    auto target = parse_event_target(raw.value_or(Json()));
    if (!target) {
      return std::unexpected(invalid_args_text("target", call.name, "unknown event target"));
    }
    return *target;
  }

  CommandReply listen(const CommandRequest& call) {
    TW_TRY(event, arg<std::string>(call, "event"));
    TW_TRY(handler, arg<std::uint64_t>(call, "handler"));
    TW_TRY(target, target_arg(call));
    // The hub's answer to listen becomes the command's reply as it is.
    return m_events.listen(std::move(event), std::move(target), handler);
  }

  CommandReply unlisten(const CommandRequest& call) {
    TW_TRY(event, arg<std::string>(call, "event"));
    TW_TRY(id, arg<std::uint64_t>(call, "eventId"));
    // The reply is null either way, because this call's result is not looked at.
    m_events.unlisten(event, id);
    return Json();
  }

  CommandReply emit(const CommandRequest& call, bool to_target) {
    TW_TRY(event, arg<std::string>(call, "event"));
    TW_TRY(payload, optional_arg<Json>(call, "payload"));
    // For emit the label stays empty; only emit_to reads and checks a target.
    std::optional<std::string> label;
    if (to_target) {
      TW_TRY(target, target_arg(call));
      label = target.label;
    }
    // A missing payload goes out as null.
    m_events.emit(event, payload.value_or(Json()), label);
    return Json();
  }

  EventHub& m_events;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin(const AppContext& context) { return std::make_unique<AppPlugin>(context); }
std::unique_ptr<Plugin> make_event_plugin(EventHub& events) { return std::make_unique<EventPlugin>(events); }

// Both updater plugins come from one call. That call is made first so the resources plugin can be
// placed third, right after the two core plugins, while the updater goes near the end.
std::vector<std::unique_ptr<Plugin>> make_plugins(PluginDeps deps) {
  std::vector<std::unique_ptr<Plugin>> out;
  auto updater = make_updater_plugins(deps);
  out.push_back(make_app_plugin(deps.context));
  out.push_back(make_event_plugin(deps.events));
  out.push_back(std::move(updater.resources));
  // In their order of registration.
  out.push_back(make_shell_plugin(deps.host));
  out.push_back(make_fs_plugin());
  out.push_back(make_process_plugin(deps.host));
  out.push_back(make_notification_plugin(deps.host));
  out.push_back(make_dialog_plugin(deps.host));
  out.push_back(std::move(updater.updater));
  out.push_back(make_opener_plugin());
  return out;
}

}  // namespace tarnwick::webview
