#pragma once
// OpenClaw's plugin list (`openclaw plugins list --json`), read into records.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/awaitable.h"

namespace tarnwick::config {

struct PluginEntry {
  std::string id;
  std::string name;
  std::optional<std::string> version;
  bool enabled = false;
  std::string status;  // "loaded", "disabled", "error", ...
  std::vector<std::string> channel_ids;
  // Switched on and loaded: what "installed" means to the channels page.
  bool ready() const { return enabled && status == "loaded"; }
};

// The `plugins` member of the list's JSON; lines before the JSON (warnings
// that OpenClaw prints first) are skipped. An output without that list is an
// error.
std::expected<std::vector<PluginEntry>, std::string> parse_plugin_list(std::string_view output);

// The plugin that serves a channel: the one of the channel's id, else the first
// that names the channel among its channel ids.
const PluginEntry* plugin_for_channel(const std::vector<PluginEntry>& plugins, std::string_view channel);

// Runs the list through OpenClaw, awaited: no worker is held while it answers.
boost::asio::awaitable<std::expected<std::vector<PluginEntry>, std::string>> list_plugins_awaited();
// The same run's whole output, as OpenClaw printed it.
boost::asio::awaitable<std::expected<std::string, std::string>> plugin_list_output_awaited();

}  // namespace tarnwick::config
