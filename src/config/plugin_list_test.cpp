/*
 * Checks parse_plugin_list and plugin_for_channel against a captured listing that opens with a
 * warning line. It also checks each kind of output that lacks a plugin list and the error message
 * each one gives.
 */
#include "config/plugin_list.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

// Entries as the real `openclaw plugins list --json` (2026.3.13) gives them,
// shortened; the first is the bundled Feishu plugin, off by default.
constexpr std::string_view k_list = R"(Config warnings: none
{
  "workspaceDir": "/home/u/.openclaw/workspace",
  "plugins": [
    {"id": "feishu", "name": "@openclaw/feishu", "version": "2026.3.13", "origin": "bundled",
     "enabled": false, "status": "disabled", "channelIds": [], "error": "not in allowlist"},
    {"id": "telegram", "name": "Telegram", "version": "2026.3.13", "origin": "bundled",
     "enabled": true, "status": "loaded", "channelIds": ["telegram"]},
    {"id": "device-pair", "name": "Device Pair", "enabled": true, "status": "loaded", "channelIds": []},
    {"id": "wecom-bridge", "name": "WeCom", "version": "0.3.0", "enabled": true, "status": "loaded",
     "channelIds": ["wecom"]},
    {"name": "no id"}
  ],
  "diagnostics": []
}
)";

// Four of the five entries survive, because the one with no id is dropped. The lookups cover a
// switched-off entry, a ready one, an entry with no version, a channel found only through
// channelIds, and a channel no entry serves.
TEST(PluginList, ReadsEntriesAndFindsTheChannelsPlugin) {
  auto list = parse_plugin_list(k_list);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 4u);
  const auto* feishu = plugin_for_channel(*list, "feishu");
  ASSERT_NE(feishu, nullptr);
  EXPECT_FALSE(feishu->ready());  // bundled but off is not ready
  EXPECT_EQ(feishu->version, "2026.3.13");
  const auto* telegram = plugin_for_channel(*list, "telegram");
  ASSERT_NE(telegram, nullptr);
  EXPECT_TRUE(telegram->ready());
  const auto* pair = plugin_for_channel(*list, "device-pair");
  ASSERT_NE(pair, nullptr);
  // A listing entry with no version member leaves the optional empty, while name and status fall
  // back to empty strings.
  EXPECT_EQ(pair->version, std::nullopt);
  const auto* wecom = plugin_for_channel(*list, "wecom");
  ASSERT_NE(wecom, nullptr);
  EXPECT_EQ(wecom->id, "wecom-bridge");
  EXPECT_EQ(plugin_for_channel(*list, "wechat"), nullptr);
}

TEST(PluginList, OutputWithoutTheListIsAnError) {
  struct Case {
    std::string_view out;
    std::string error;
  };
  // Empty output and a non-JSON line give the same error. A plugins member that is not an array
  // has its own message. Broken JSON carries the parser's position in its message.
  const Case cases[] = {
      {"", "插件列表中没有 JSON 输出"},
      {"Error: config invalid\n", "插件列表中没有 JSON 输出"},
      {"{\"plugins\": 3}", "插件列表中没有 plugins 数组"},
      {"{ broken", "插件列表不是有效的 JSON: parse error at line 1, column 3: unexpected character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out));
    const auto list = parse_plugin_list(c.out);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), c.error);
  }
}

}  // namespace
}  // namespace tarnwick::config
