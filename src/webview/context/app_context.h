#pragma once
// The fixed description of the application that the window reads once at
// start-up: identity, the one window, plugin settings, package information, the
// default icon, the permission list and the embedded interface files. Built once,
// then read-only from any thread.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/version_order.h"
#include "webview/context/embedded_files.h"
#include "webview/context/permissions.h"

namespace tarnwick::webview {

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Tarnwick";
  int width = 1200;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  std::optional<int> max_width;
  std::optional<int> max_height;
  bool center = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool devtools = true;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
};

struct PackageInfo {
  std::string name;
  std::string version;
  SemVer semver;
  std::string authors;
  std::string description;
  std::string module_name;
};

// 32 x 32, 8-bit RGBA, rows from the top.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string dev_server_url;  // a development build loads the page from here
  std::map<std::string, Json> plugin_settings;
  Icon default_icon;
  PermissionList permissions = PermissionList({});
  std::span<const EmbeddedFile> files;

  const WindowConfig* window(std::string_view label) const;
  // Nothing for a plugin without settings: it runs with its defaults.
  std::optional<Json> plugin_config(std::string_view plugin) const;
};

// Parses the two constants (the development server address and the version).
std::expected<AppContext, std::string> build_app_context();

// The generated icon pixels.
std::span<const unsigned char> default_icon_rgba();

}  // namespace tarnwick::webview
