#include "webview/guard/page_rules.h"

#include <gtest/gtest.h>

namespace tarnwick::webview {
namespace {

TEST(PageRules, OnlyOurOriginsAndWhatLiesBelowThemAreOurs) {
  const std::vector<std::string> origins = {"tarnwick://localhost", "http://127.0.0.1:5404"};
  const std::pair<std::string, bool> cases[] = {
      {"tarnwick://localhost", true},
      {"tarnwick://localhost/index.html", true},
      {"tarnwick://localhost/assets/index.js?x=1", true},
      {"http://127.0.0.1:5404/", true},
      {"tarnwick://localhost.evil/index.html", false},
      {"tarnwick://localhostx", false},
      {"http://127.0.0.1:54040/", false},
      {"blob:tarnwick://localhost/0c1d", false},
      {"about:blank", false},
      {"data:text/html,tarnwick://localhost/", false},
      {"", false},
  };
  for (const auto& [uri, own] : cases) {
    EXPECT_EQ(is_own_uri(uri, origins), own) << uri;
  }
}

TEST(PageRules, RestartsStopAtACrashLoopAndRecoverAfterTheWindow) {
  using namespace std::chrono_literals;
  RestartBudget budget(3, 60s);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + 10s));
  EXPECT_TRUE(budget.take(t0 + 20s));
  EXPECT_FALSE(budget.take(t0 + 30s)) << "a fourth death within a minute is a crash loop";
  // Deaths far apart are each restarted.
  RestartBudget spread(3, 60s);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(spread.take(t0 + i * 30s)) << i;
  }
}

}  // namespace
}  // namespace tarnwick::webview
