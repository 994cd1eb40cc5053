#include "config/agent_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "config/openclaw_verdict.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

// Every member here is one the running gateway applies without a restart (its
// reload rules restart only for gateway, plugins, discovery and canvasHost;
// the gateway's port is the one this program starts it on, not a setting).
constexpr std::array<std::string_view, 20> k_paths{
    "agents.defaults.compaction.mode",
    "agents.defaults.compaction.reserveTokensFloor",
    "agents.defaults.contextPruning.mode",
    "agents.defaults.contextPruning.keepLastAssistants",
    "agents.defaults.memorySearch.enabled",
    "agents.defaults.memorySearch.provider",
    "agents.defaults.userTimezone",
    "agents.defaults.timeFormat",
    "logging.level",
    "agents.defaults.subagents.maxSpawnDepth",
    "agents.defaults.subagents.maxChildrenPerAgent",
    "agents.defaults.subagents.maxConcurrent",
    "tools.sessions_spawn.attachments.enabled",
    "tools.sessions_spawn.attachments.maxTotalBytes",
    "browser.enabled",
    "browser.color",
    "tools.profile",
    "agents.defaults.pdfMaxPages",
    "agents.defaults.pdfMaxBytesMb",
    "tools.web.search.apiKey",
};

// Removes the member at `keys` when every step on the way is an object.
void remove_member(Document& doc, const KeyPath& keys) {
  Document* at = &doc;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (!at->is_object()) return;
    const auto next = at->find(std::string(keys[i]));
    if (next == at->end()) return;
    at = &*next;
  }
  if (at->is_object()) at->erase(std::string(keys.back()));
}

}  // namespace

std::expected<std::vector<std::string>, std::string> apply_agent_settings(Document& doc, const Document& changes) {
  if (!changes.is_object()) return std::unexpected(fmt::format("设置更改应为对象，收到 {}", type_name(changes)));
  for (const auto& [path, value] : changes.items()) {
    if (std::find(k_paths.begin(), k_paths.end(), path) == k_paths.end()) {
      return std::unexpected(fmt::format("不能修改的设置项: {}", quoted_value(path)));
    }
    if (value.is_structured()) return std::unexpected(fmt::format("设置项 {} 的值应为单个值", quoted_value(path)));
  }
  Document edited = doc;
  std::vector<std::string> changed;
  for (const auto& [path, value] : changes.items()) {
    const KeyPath keys = split(path, '.');
    if (value.is_null()) {
      remove_member(edited, keys);
    } else if (auto set = set_key_path(edited, keys, value); !set) {
      return std::unexpected(set.error());
    }
    changed.push_back(path);
  }
  doc = std::move(edited);
  return changed;
}

boost::asio::awaitable<std::expected<std::vector<std::string>, std::string>> save_agent_settings(Document changes) {
  std::vector<std::string> changed;
  auto saved = co_await edit_openclaw_config_validated([&](Document& doc) -> std::expected<void, std::string> {
    TW_TRY(applied, apply_agent_settings(doc, changes));
    changed = std::move(applied);
    return {};
  });
  if (!saved) {
    k_log.error("[保存设置] ✗ {}", saved.error());
    co_return std::unexpected("保存设置失败: " + saved.error());
  }
  k_log.info("[保存设置] ✓ 已保存 {} 项: {}", changed.size(), join(changed, ", "));
  co_return changed;
}

}  // namespace tarnwick::config
