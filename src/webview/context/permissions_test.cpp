/*
 * Checks the main window's list: each key appears once with a single grant for "main", and the
 * list has the expected size. It also checks that only listed commands pass, and only from local
 * content in "main", with the exact refusal text otherwise. Finally it checks how plugin command
 * names are split.
 */
#include "webview/context/permissions.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnwick::webview {
namespace {

TEST(PermissionList, HoldsTheWindowsCommandKeysOnceEach) {
  const PermissionList list = main_window_permissions();
  std::set<std::string> keys;
  for (const auto& e : list.entries()) {
    EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    ASSERT_EQ(e.grants.size(), 1U) << e.key;
    EXPECT_EQ(e.grants[0].window, "main");
  }
  // 128 is the sum of the command lists across all rows of the grant table.
  EXPECT_EQ(keys.size(), 128U);
}

TEST(PermissionList, AllowsListedCommandsOnlyToLocalContentInWindowMain) {
  const PermissionList list = main_window_permissions();
  struct Case {
    std::string_view command;
    std::string_view window;
    ContentKind content;
    bool allowed;
  };
  // Opener has no row at all. The dialog row lacks message and confirm, and the window row lacks
  // set_title, so those commands are refused.
  const Case cases[] = {
      {"plugin:app|version", "main", ContentKind::local, true},
      {"plugin:dialog|open", "main", ContentKind::local, true},
      {"plugin:dialog|save", "main", ContentKind::local, true},
      {"plugin:shell|open", "main", ContentKind::local, true},
      {"plugin:fs|scope-app-index", "main", ContentKind::local, true},
      {"plugin:updater|download_and_install", "main", ContentKind::local, true},
      {"plugin:opener|open_url", "main", ContentKind::local, false},
      {"plugin:dialog|message", "main", ContentKind::local, false},
      {"plugin:dialog|confirm", "main", ContentKind::local, false},
      {"plugin:window|set_title", "main", ContentKind::local, false},
      {"plugin:app|version", "other", ContentKind::local, false},
      {"plugin:app|version", "main", ContentKind::remote, false},
      {"plugin:app|versio", "main", ContentKind::local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.window));
    const auto refusal = list.check(c.command, c.window, c.content);
    if (c.allowed) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST(PermissionList, SplitsPluginCommandNames) {
  const auto shell = split_plugin_command("plugin:shell|open");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->plugin, "shell");
  EXPECT_EQ(shell->command, "open");
  EXPECT_FALSE(split_plugin_command("get_app_version"));
  // A name with the prefix but no bar gives nothing.
  EXPECT_FALSE(split_plugin_command("plugin:shell"));
}

}  // namespace
}  // namespace tarnwick::webview
