#pragma once
// A framework plugin: its commands ("plugin:<name>|<command>" once the
// permission list has allowed them) and the script it adds to every page.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.h"

namespace tarnwick::webview {

class Host;
struct AppContext;
class EventHub;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs on the main loop. False when the plugin has no such command: the call
  // is then answered with the not-found text.
  virtual bool handle(std::string_view command, const dispatch::CommandRequest& call,
                      const dispatch::Responder& reply) = 0;
  // Added to every page before its own scripts; empty for none.
  virtual std::string_view page_script() const { return {}; }
};

struct PluginDeps {
  const AppContext& context;
  Host& host;
  EventHub& events;
  bool automation = false;  // an automation session: the tests' settings apply
};

// The core plugins, then the others in their order of registration.
std::vector<std::unique_ptr<Plugin>> make_plugins(PluginDeps deps);

std::unique_ptr<Plugin> make_app_plugin(const AppContext& context);
std::unique_ptr<Plugin> make_event_plugin(EventHub& events);
std::unique_ptr<Plugin> make_shell_plugin(Host& host);
std::unique_ptr<Plugin> make_fs_plugin();
std::unique_ptr<Plugin> make_process_plugin(Host& host);
std::unique_ptr<Plugin> make_notification_plugin(Host& host);
std::unique_ptr<Plugin> make_dialog_plugin(Host& host);
std::unique_ptr<Plugin> make_opener_plugin();

// The updater and the resources plugin that closes the updates it holds.
struct UpdaterPlugins {
  std::unique_ptr<Plugin> updater;
  std::unique_ptr<Plugin> resources;
};
UpdaterPlugins make_updater_plugins(PluginDeps deps);

// Whether the text matches ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ in
// ECMAScript's sense, in constant stack and time whatever its length.
bool matches_open_pattern(std::string_view text);
// The refusal of plugin:shell|open for a text outside its pattern or holding a
// NUL, or nothing.
std::optional<std::string> shell_open_refusal(std::string_view path);

}  // namespace tarnwick::webview
