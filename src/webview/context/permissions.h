#pragma once
// The permission list of the window: which framework and plugin commands
// ("plugin:" + plugin + "|" + command) the page may call. Application commands
// are never checked here; they go straight to the dispatcher.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::webview {

// Where the calling page came from: our own embedded files (or the development
// server) count as local content; anything else gets no grant.
enum class ContentKind { local, remote };

struct Grant {
  std::string window;  // window label pattern
  ContentKind content = ContentKind::local;
};

struct PermissionEntry {
  std::string key;  // the full command name
  std::vector<Grant> grants;
};

class PermissionList {
 public:
  explicit PermissionList(std::vector<PermissionEntry> entries);

  // The refusal text when the call is not allowed, or nothing.
  std::optional<std::string> check(std::string_view command, std::string_view window, ContentKind content) const;
  const std::vector<PermissionEntry>& entries() const { return m_entries; }

 private:
  std::vector<PermissionEntry> m_entries;  // ordered by key
};

// The list of window "main".
PermissionList main_window_permissions();

// "plugin:shell|open" -> {"shell", "open"}; nothing for a name without the prefix
// or the bar.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace tarnwick::webview
