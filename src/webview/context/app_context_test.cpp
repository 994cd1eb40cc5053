/*
 * Checks the built context against the values the build puts in: identity, version, development
 * server address, the geometry of the one "main" window, and that only the updater has plugin
 * settings.
 */
#include "webview/context/app_context.h"

#include <gtest/gtest.h>

namespace tarnwick::webview {
namespace {

TEST(AppContext, DescribesTheApplicationAndItsOneWindow) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->identifier, "com.tarnwick.manager");
  EXPECT_EQ(ctx->package.name, "Tarnwick");
  // This expects update::app_version to report 1.0.2 for this build.
  EXPECT_EQ(ctx->package.version, "1.0.2");
  EXPECT_EQ(ctx->package.semver.major, 1U);
  EXPECT_EQ(ctx->package.semver.patch, 2U);
  EXPECT_EQ(ctx->package.description, "OpenClaw 跨平台管理工具");
  EXPECT_EQ(ctx->dev_server_url, "http://127.0.0.1:5404/");

  const WindowConfig* main = ctx->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Tarnwick");
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(1200, 800));
  EXPECT_EQ(std::make_pair(main->min_width, main->min_height), std::make_pair(900, 600));
  EXPECT_TRUE(main->center && main->resizable && main->devtools);
  // A label that no window has gives a null pointer.
  EXPECT_EQ(ctx->window("settings"), nullptr);
}

TEST(AppContext, OnlyTheUpdaterHasPluginSettings) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx);
  const auto updater = ctx->plugin_config("updater");
  ASSERT_TRUE(updater);
  EXPECT_EQ((*updater)["windows"]["installMode"], "passive");
  EXPECT_EQ((*updater)["dialog"], false);
  // Each of these plugins gets no entry, so it runs with its defaults.
  for (const char* plugin : {"shell", "fs", "process", "notification", "dialog", "opener"}) {
    EXPECT_FALSE(ctx->plugin_config(plugin)) << plugin;
  }
}

}  // namespace
}  // namespace tarnwick::webview
