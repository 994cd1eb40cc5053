// The channel commands: the nine channel records, saving and clearing one, and
// the Feishu channel plugin.

#include "channels/channel_commands.h"

#include <fmt/format.h>

#include "channels/channels.h"
#include "config/config_commands.h"
#include "config/document.h"
#include "config/plugin_list.h"
#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "home/env_file.h"
#include "home/paths.h"
#include "platform/file_system.h"
#include "shell/awaited_runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::channels {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using home::env_file_path;
using home::read_env_value;
using home::write_env_value;
using shell::openclaw_awaited;

namespace {

using config::Document;

// Every log line of these commands goes to this one logger under the config name.
constexpr log::Logger k_log("tarnwick::commands::config");

// The npm package of the Feishu channel plugin.
constexpr std::string_view FEISHU_PLUGIN_PACKAGE = "@openclaw/feishu";

// Reads the key from the env file afresh on each call; passed by pointer to channel_records for
// each record's env values.
std::optional<std::string> env_lookup(std::string_view key) { return read_env_value(env_file_path(), key); }

// A failure to load the OpenClaw document is returned as the reply. Otherwise the reply is one
// JSON object per channel record, in channel_records' order.
CommandReply get_channels_config(const CommandRequest&) {
  k_log.info("[渠道配置] 获取渠道配置列表...");
  TW_TRY(doc, config::load_openclaw_config());
  k_log.debug("[渠道配置] 环境文件路径: {}", env_file_path());
  const auto records = channel_records(doc, &env_lookup);
  k_log.info("[渠道配置] ✓ 返回 {} 个渠道配置", records.size());
  Json out = Json::array();
  for (const auto& r : records) {
    k_log.debug("[渠道配置] - {}: enabled={}", r.id, r.enabled);
    out.push_back(r.to_json());
  }
  return out;
}

// The plugin that serves a channel. The bundled channels need no look-up; any
// other id is served only by an installed plugin that names it, since OpenClaw
// refuses the whole document over an unknown channel id.
boost::asio::awaitable<std::expected<std::string, std::string>> serving_plugin(std::string id) {
  // A bundled channel is served by itself, so its own id is the plugin, and no plugin list is run.
  if (is_builtin_channel(id)) co_return id;
  auto plugins = co_await config::list_plugins_awaited();
  // A failed plugin listing stops the save before the document is touched.
  if (!plugins) co_return std::unexpected(fmt::format("无法确认 {} 渠道的插件: {}", quoted_value(id), plugins.error()));
  const auto* plugin = config::plugin_for_channel(*plugins, id);
  if (plugin == nullptr) {
    co_return std::unexpected(
        fmt::format("当前 OpenClaw 不支持 {} 渠道（未安装提供该渠道的插件），配置未保存", quoted_value(id)));
  }
  // This id is what save_channel_with hands to apply_save_channel.
  co_return plugin->id;
}

// The save once the serving plugin is known (a plain function: the edit's
// callback is no coroutine).
CommandReply save_channel_with(const ChannelConfig& channel, const std::string& plugin) {
  const std::string env_path = env_file_path();
  k_log.debug("[保存渠道配置] 环境文件路径: {}", env_path);
  // Any error returned from this callback becomes `saved`'s error below.
  auto saved = config::edit_openclaw_config([&](Document& doc) -> std::expected<void, std::string> {
    TW_TRY(writes, apply_save_channel(doc, channel, plugin));
    // The test targets go first: a failed env write leaves the document as it was.
    for (const auto& [key, value] : writes) {
      // The first failing write ends the loop; keys written before it stay in the env file.
      if (auto r = write_env_value(env_path, key, value); !r) return std::unexpected("写入环境文件失败: " + r.error());
    }
    k_log.info("[保存渠道配置] 写入配置文件...");
    return {};
  });
  if (!saved) {
    k_log.error("[保存渠道配置] ✗ 保存失败: {}", saved.error());
    return std::unexpected(saved.error());
  }
  k_log.info("[保存渠道配置] ✓ {} 配置保存成功", channel.channel_type);
  return Json(fmt::format("{} 配置已保存", channel.channel_type));
}

// The order matters. The id is checked first, then the serving plugin is found, which may run a
// child, and only then is the config lock taken. The plugin list therefore runs without the lock
// held.
AwaitedReply save_channel_config(CommandRequest call) {
  TW_CO_TRY(channel, arg<ChannelConfig>(call, "channel"));
  k_log.info("[保存渠道配置] 保存渠道配置: {} ({})", channel.id, channel.channel_type);
  // A bad id is refused before any child runs or any file is touched.
  if (auto fault = name_fault("渠道 ID ", channel.id)) co_return std::unexpected("保存渠道配置失败: " + *fault);
  auto plugin = co_await serving_plugin(channel.id);
  if (!plugin) {
    k_log.error("[保存渠道配置] ✗ 保存失败: {}", plugin.error());
    co_return std::unexpected(plugin.error());
  }
  // Awaited, so that a validated edit in progress holds no worker of ours.
  auto lock = co_await config::lock_openclaw_config_awaited();
  // The lock and `here` are locals and stay held until save_channel_with returns.
  auto here = lock.here();
  co_return save_channel_with(channel, *plugin);
}

// Every key clear_env_keys names for the id is removed from the env text in one edit.
std::expected<void, std::string> drop_env_keys(const std::string& path, const std::string& id) {
  return home::edit_env_file(path, [&](std::string& text) -> std::expected<bool, std::string> {
    for (const auto& key : clear_env_keys(id)) text = drop_env_key_lines(text, key);
    return true;
  });
}

// Registered under the config lock (see register_channel_commands), so it runs as a plain
// function. Both the document change and the env key removal happen inside the one edit callback,
// and a failure of either is the reply.
CommandReply clear_channel_config(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "channelId"));
  k_log.info("[清空渠道配置] 清空渠道配置: {}", id);
  if (auto fault = name_fault("渠道 ID ", id)) return std::unexpected("清空渠道配置失败: " + *fault);
  const std::string env_path = env_file_path();
  auto saved = config::edit_openclaw_config([&](Document& doc) -> std::expected<void, std::string> {
    if (auto r = apply_clear_channel(doc, id); !r) return r;
    if (auto r = drop_env_keys(env_path, id); !r) return std::unexpected("写入环境文件失败: " + r.error());
    return {};
  });
  if (!saved) {
    k_log.error("[清空渠道配置] ✗ 清空失败: {}", saved.error());
    return std::unexpected(saved.error());
  }
  k_log.info("[清空渠道配置] ✓ {} 配置已清空", id);
  return Json(fmt::format("{} 配置已清空", id));
}

// The answer of `check_feishu_plugin`.
struct FeishuPluginStatus {
  bool installed = false;
  std::optional<std::string> version;
  std::optional<std::string> plugin_name;
};

// Absent version or name become JSON null rather than being left out.
void to_json(Json& out, const FeishuPluginStatus& s) {
  out = Json{{"installed", s.installed},
             {"version", s.version ? Json(*s.version) : Json()},
             {"plugin_name", s.plugin_name ? Json(*s.plugin_name) : Json()}};
}

// `entry` points into `plugins`, so a copy would point into the other object's vector. Moving a
// vector keeps its element storage, which is why a move keeps `entry` valid.
struct FeishuCheck {
  const config::PluginEntry* entry = nullptr;  // into `plugins`
  std::vector<config::PluginEntry> plugins;
  bool ready() const { return entry != nullptr && entry->ready(); }
  // Installed only when switched on as well.
  FeishuPluginStatus status() const {
    if (!ready()) return {};
    // The shown name falls back to the id when the entry has an empty name.
    return {true, entry->version, entry->name.empty() ? entry->id : entry->name};
  }
};

boost::asio::awaitable<std::expected<FeishuCheck, std::string>> check_feishu() {
  k_log.info("[飞书插件] 检查飞书插件安装状态...");
  auto output = co_await config::plugin_list_output_awaited();
  // A placeholder; both branches below overwrite it, so the empty error is never reported.
  std::expected<std::vector<config::PluginEntry>, std::string> plugins = std::unexpected(std::string());
  if (output) {
    k_log.debug("[飞书插件] plugins list 输出: {}", *output);
    plugins = config::parse_plugin_list(*output);
  } else {
    plugins = std::unexpected(output.error());
  }
  if (!plugins) {
    k_log.warn("[飞书插件] 检查插件列表失败: {}", plugins.error());
    co_return std::unexpected("检查插件列表失败: " + plugins.error());
  }
  FeishuCheck c;
  c.plugins = std::move(*plugins);
  // Null when no listed plugin serves the feishu channel; ready() is then false.
  c.entry = config::plugin_for_channel(c.plugins, "feishu");
  if (c.ready()) {
    k_log.info("[飞书插件] ✓ 飞书插件已安装: {}", c.entry->id);
  } else if (c.entry != nullptr) {
    k_log.info("[飞书插件] ✗ 飞书插件未启用: {} ({})", c.entry->id, c.entry->status);
  } else {
    k_log.info("[飞书插件] ✗ 飞书插件未安装");
  }
  co_return std::move(c);  // moved: `entry` points into `plugins`
}

AwaitedReply check_feishu_plugin(CommandRequest) {
  TW_CO_TRY(c, co_await check_feishu());
  co_return Json(c.status());
}

AwaitedReply install_feishu_plugin(CommandRequest) {
  k_log.info("[飞书插件] 开始安装飞书插件...");
  TW_CO_TRY(before, co_await check_feishu());
  // Already ready: no command is run and the reply names the installed plugin.
  if (before.ready()) {
    k_log.info("[飞书插件] 飞书插件已安装，跳过");
    co_return Json(fmt::format("飞书插件已安装: {}", before.status().plugin_name.value_or(std::string())));
  }
  if (before.entry != nullptr) {
    // Present but switched off (the bundled plugin is off by default): switching
    // it on needs no download.
    const std::string id = before.entry->id;
    k_log.info("[飞书插件] 执行 openclaw plugins enable {} ...", id);
    std::vector<std::string> args;
    args.emplace_back("plugins");
    args.emplace_back("enable");
    args.push_back(id);
    // The enable command's failure reply includes the command to run by hand.
    if (auto r = co_await openclaw_awaited(std::move(args)); !r) {
      k_log.error("[飞书插件] ✗ 启用失败: {}", r.error());
      co_return std::unexpected(
          fmt::format("启用飞书插件失败: {}\n\n请手动执行: openclaw plugins enable {}", r.error(), id));
    }
  } else {
    k_log.info("[飞书插件] 执行 openclaw plugins install {} ...", FEISHU_PLUGIN_PACKAGE);
    std::vector<std::string> args;
    args.emplace_back("plugins");
    args.emplace_back("install");
    args.emplace_back(FEISHU_PLUGIN_PACKAGE);
    // Install runs with the install timeout, unlike the enable command above, which uses the
    // default.
    auto r = co_await openclaw_awaited(std::move(args), shell::child_timeout::install);
    if (!r) {
      k_log.error("[飞书插件] ✗ 安装失败: {}", r.error());
      co_return std::unexpected(fmt::format("安装飞书插件失败: {}\n\n请手动执行: openclaw plugins install {}",
                                            r.error(), FEISHU_PLUGIN_PACKAGE));
    }
    k_log.info("[飞书插件] 安装输出: {}", *r);
  }
  // A fresh listing decides success. A command that succeeded but leaves no ready plugin is still
  // an error.
  TW_CO_TRY(after, co_await check_feishu());
  if (!after.ready()) {
    k_log.warn("[飞书插件] 安装命令执行成功但插件未找到");
    co_return std::unexpected(std::string("安装命令执行成功但插件未找到，请检查 openclaw 版本"));
  }
  k_log.info("[飞书插件] ✓ 飞书插件安装成功");
  co_return Json(fmt::format("飞书插件安装成功: {}", after.status().plugin_name.value_or(std::string())));
}

}  // namespace

// Saving and both Feishu commands are registered as awaited, and clearing runs under the config
// lock. The channel test commands join the same "channels" area.
void register_channel_commands(CommandTable& table) {
  auto area = table.area("channels");
  area.add("get_channels_config", &get_channels_config);
  add_awaited(area, "save_channel_config", &save_channel_config);
  config::add_under_config_lock(area, "clear_channel_config", &clear_channel_config);
  add_awaited(area, "check_feishu_plugin", &check_feishu_plugin);
  add_awaited(area, "install_feishu_plugin", &install_feishu_plugin);
  register_channel_test_commands(area);
}

}  // namespace tarnwick::channels
