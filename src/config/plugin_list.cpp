/*
 * Turns the JSON output of OpenClaw's plugin listing into PluginEntry records and finds the plugin
 * that serves a channel. plugin_list_output_awaited runs the command through the shell runner and
 * returns its raw output. list_plugins_awaited feeds that output to parse_plugin_list.
 * parse_plugin_list drops malformed entries instead of failing on them. plugin_for_channel then
 * searches the parsed records.
 */
#include "config/plugin_list.h"

#include <algorithm>

#include "config/document.h"
#include "shell/awaited_runners.h"
#include "util/json_read.h"
#include "util/try.h"

namespace tarnwick::config {

std::expected<std::vector<PluginEntry>, std::string> parse_plugin_list(std::string_view output) {
  auto doc = output_json_object<Document>(output);
  // An empty error from output_json_object means the output held no JSON at all, as with empty
  // output or a lone error line. It is reported apart from JSON that fails to parse.
  if (!doc && doc.error().empty()) return std::unexpected(std::string("插件列表中没有 JSON 输出"));
  if (!doc) return std::unexpected("插件列表不是有效的 JSON: " + doc.error());
  const Document* list = pointer_get(*doc, "/plugins");
  if (list == nullptr || !list->is_array()) return std::unexpected(std::string("插件列表中没有 plugins 数组"));
  std::vector<PluginEntry> out;
  for (const auto& p : *list) {
    // An entry without a string id is skipped, not refused. A listing of five entries whose last
    // has only a name yields four records.
    if (!p.is_object() || !p.contains("id") || !p["id"].is_string()) continue;
    PluginEntry e;
    e.id = p["id"].get<std::string>();
    // Each member is taken only when it has the expected JSON type. Otherwise the field keeps its
    // default: an empty string, an empty version or false.
    if (auto it = p.find("name"); it != p.end() && it->is_string()) e.name = it->get<std::string>();
    if (auto it = p.find("version"); it != p.end() && it->is_string()) e.version = it->get<std::string>();
    if (auto it = p.find("enabled"); it != p.end() && it->is_boolean()) e.enabled = it->get<bool>();
    if (auto it = p.find("status"); it != p.end() && it->is_string()) e.status = it->get<std::string>();
    if (auto it = p.find("channelIds"); it != p.end() && it->is_array()) {
      for (const auto& c : *it) {
        // Non-string items are skipped one by one, so one bad item does not lose the channel ids
        // around it.
        if (c.is_string()) e.channel_ids.push_back(c.get<std::string>());
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The first pass matches on id, so a plugin whose own id is the channel wins over an earlier
// plugin that only lists the channel among its channel ids.
const PluginEntry* plugin_for_channel(const std::vector<PluginEntry>& plugins, std::string_view channel) {
  for (const auto& p : plugins) {
    if (p.id == channel) return &p;
  }
  // Reached only when no id matched. For example, channel "wecom" matches no id in the test list,
  // and here it finds the entry with id "wecom-bridge".
  for (const auto& p : plugins) {
    if (std::find(p.channel_ids.begin(), p.channel_ids.end(), channel) != p.channel_ids.end()) return &p;
  }
  return nullptr;
}

boost::asio::awaitable<std::expected<std::string, std::string>> plugin_list_output_awaited() {
  std::vector<std::string> args;
  args.emplace_back("plugins");
  args.emplace_back("list");
  args.emplace_back("--json");
  co_return co_await shell::openclaw_awaited(std::move(args));
}

boost::asio::awaitable<std::expected<std::vector<PluginEntry>, std::string>> list_plugins_awaited() {
  // A run that fails ends here with the runner's error, before any parsing is tried.
  TW_CO_TRY(out, co_await plugin_list_output_awaited());
  co_return parse_plugin_list(out);
}

}  // namespace tarnwick::config
