#include "webview/context/app_context.h"

#include <fmt/format.h>

#include <charconv>

#include "update/app_updater.h"

#if !defined(TARNWICK_UPDATER_ENDPOINT) || !defined(TARNWICK_UPDATER_PUBKEY) || !defined(TARNWICK_DEV_SERVER_URL)
#error "the build sets the updater and development server settings from build_settings.json"
#endif

namespace tarnwick::webview {

namespace {

// The address is checked at run time by is_loopback_address in build_app_context.
constexpr std::string_view k_dev_server = TARNWICK_DEV_SERVER_URL;

bool parse_number(std::string_view part, std::uint64_t& out) {
  // This rejects empty text and leading zeros, so "05404" fails. "0" passes here but is refused by
  // the port range check.
  if (part.empty() || (part.size() > 1 && part.front() == '0')) {
    return false;
  }
  // Trailing characters and values too large for 64 bits both fail.
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc() && end == part.data() + part.size();
}

// The address must be http on the loopback interface with a port.
bool is_loopback_address(std::string_view url) {
  constexpr std::string_view k_prefix = "http://127.0.0.1:";
  if (!url.starts_with(k_prefix) || !url.ends_with('/')) {
    return false;
  }
  std::uint64_t port = 0;
  return parse_number(url.substr(k_prefix.size(), url.size() - k_prefix.size() - 1), port) && port > 0 && port < 65536;
}

}  // namespace

// The first window with that label wins. The pointer stays valid only while windows is neither
// resized nor destroyed.
const WindowConfig* AppContext::window(std::string_view label) const {
  for (const WindowConfig& w : windows) {
    if (w.label == label) {
      return &w;
    }
  }
  return nullptr;
}

std::optional<Json> AppContext::plugin_config(std::string_view plugin) const {
  const auto it = plugin_settings.find(std::string(plugin));
  if (it == plugin_settings.end()) {
    return std::nullopt;
  }
  // The settings are returned by value.
  return it->second;
}

std::expected<AppContext, std::string> build_app_context() {
  const std::string version = update::app_version();
  auto semver = parse_semver(version);
  if (!semver) {
    return std::unexpected("application context: " + semver.error());
  }
  if (!is_loopback_address(k_dev_server)) {
    return std::unexpected(
        fmt::format("application context: development server address {} is not a "
                    "loopback address",
                    k_dev_server));
  }
  AppContext ctx;
  ctx.product_name = "Tarnwick";
  ctx.identifier = "com.tarnwick.manager";
  ctx.package = PackageInfo{"Tarnwick", version, *semver, "Tarnwick", "OpenClaw 跨平台管理工具", "tarnwick"};
  // A default WindowConfig is window "main", which the permission list is built for.
  ctx.windows.push_back(WindowConfig{});
  ctx.dev_server_url = std::string(k_dev_server);
  ctx.plugin_settings["updater"] = Json{
      {"endpoints", Json::array({TARNWICK_UPDATER_ENDPOINT})},
      {"pubkey", TARNWICK_UPDATER_PUBKEY},
      {"windows", {{"installMode", "passive"}}},
      {"dialog", false},
  };
  // The pixels must hold 32 x 32 x 4 bytes to match the width and height given here.
  ctx.default_icon = Icon{32, 32, default_icon_rgba()};
  ctx.permissions = main_window_permissions();
  ctx.files = embedded_files();
  return ctx;
}

}  // namespace tarnwick::webview
