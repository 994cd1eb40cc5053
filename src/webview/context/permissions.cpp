/*
 * Builds the main window's command permissions. A static table of plugins and their commands is
 * flattened into "plugin:<plugin>|<command>" keys, each granted only to window "main" for local
 * content. PermissionList sorts its entries by key so that check can binary-search them.
 * split_plugin_command takes such a name apart.
 */
#include "webview/context/permissions.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

namespace tarnwick::webview {

namespace {

// One row of the grant table: a plugin name and the command names it exposes.
struct PluginGrants {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// What the plugins' permission sets resolve to for window "main".
const PluginGrants k_main_window_grants[] = {
    {"app",
     {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener", "framework_version"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "create_default",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "set_text",
      "text",
      "is_checked",
      "set_checked",
      "set_icon"}},
    {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window", {"get_all_windows",    "scale_factor",
                "inner_position",     "outer_position",
                "inner_size",         "outer_size",
                "is_fullscreen",      "is_minimized",
                "is_maximized",       "is_focused",
                "is_decorated",       "is_resizable",
                "is_maximizable",     "is_minimizable",
                "is_closable",        "is_visible",
                "is_enabled",         "title",
                "current_monitor",    "primary_monitor",
                "monitor_from_point", "available_monitors",
                "cursor_position",    "theme",
                "is_always_on_top",   "internal_toggle_maximize"}},
    {"fs",
     {"mkdir", "scope-app-index", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "exists", "scope-app-recursive", "read", "write"}},
    {"notification",
     {"is_permission_granted", "request_permission", "notify", "register_action_types", "register_listener", "cancel",
      "get_pending", "remove_active", "get_active", "check_permissions", "show", "batch", "list_channels",
      "delete_channel", "create_channel", "permission_state"}},
    {"process", {"exit", "restart"}},
    {"shell", {"open", "execute", "spawn", "kill", "stdin_write"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"dialog", {"open", "save"}},
};

}  // namespace

// The sort is not stable and duplicate keys are not merged. check then sees only the first entry
// of a key and ignores any other entry with the same key.
PermissionList::PermissionList(std::vector<PermissionEntry> entries) : m_entries(std::move(entries)) {
  std::sort(m_entries.begin(), m_entries.end(),
            [](const PermissionEntry& a, const PermissionEntry& b) { return a.key < b.key; });
}

std::optional<std::string> PermissionList::check(std::string_view command, std::string_view window,
                                                 ContentKind content) const {
  // lower_bound finds the first key not less than the command. Only an exact match counts, so a
  // prefix such as "plugin:app|versio" is refused.
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), command,
                                   [](const PermissionEntry& e, std::string_view k) { return e.key < k; });
  if (it != m_entries.end() && it->key == command) {
    for (const Grant& g : it->grants) {
      // The window is compared by plain string equality, and the content kind must match exactly,
      // so remote content never passes a local grant.
      if (g.window == window && g.content == content) {
        return std::nullopt;
      }
    }
  }
  // An unknown command and a known command with no matching grant get the same refusal text.
  return fmt::format("Command {} not allowed by ACL", command);
}

PermissionList main_window_permissions() {
  std::vector<PermissionEntry> entries;
  for (const PluginGrants& p : k_main_window_grants) {
    for (std::string_view c : p.commands) {
      // For example, the row {"event", ...} yields "plugin:event|emit_to" with the single grant
      // {"main", local}.
      entries.push_back({fmt::format("plugin:{}|{}", p.plugin, c), {Grant{"main", ContentKind::local}}});
    }
  }
  return PermissionList(std::move(entries));
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view k_prefix = "plugin:";
  if (!name.starts_with(k_prefix)) {
    return std::nullopt;
  }
  // Only the prefix is stripped here. The first bar splits the rest, so the command part may
  // contain further bars, and "plugin:|x" gives an empty plugin name.
  name.remove_prefix(k_prefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) {
    return std::nullopt;
  }
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

}  // namespace tarnwick::webview
