/*
 * Tests the page rules: address matching on borderline cases, the restart budget in and out of a
 * crash loop, and the built policy's connect-src and script-src directives, which must be exactly
 * what the build settings give.
 */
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
    // At 30s apart, each take finds only the previous time inside the window. The one before that
    // is exactly 60s old and is dropped, so the count never goes above one.
    EXPECT_TRUE(spread.take(t0 + i * 30s)) << i;
  }
}

}  // namespace
}  // namespace tarnwick::webview

namespace tarnwick::webview {
namespace {

// The page may connect to our own scheme and to the translation services'
// origins as the build settings name them, and nowhere else; scripts stay ours.
TEST(PageRules, ThePolicyConnectsOnlyToOursAndTheTranslationServices) {
  const std::string policy(content_security_policy());
  const auto directive = [&](std::string_view name) {
    // A directive runs from its name and a space up to the next semicolon. For the last directive,
    // find returns npos and substr takes the rest of the text.
    const auto at = policy.find(std::string(name) + ' ');
    // An absent directive compares as an empty string, so the checks below fail rather than substr
    // throwing on npos.
    if (at == std::string::npos) return std::string();
    return policy.substr(at, policy.find(';', at) - at);
  };
  std::string expected = "connect-src 'self' tarnwick:";
  if (std::string_view origins = TARNWICK_TRANSLATION_ORIGINS; !origins.empty()) expected += ' ' + std::string(origins);
  EXPECT_EQ(directive("connect-src"), expected);
  EXPECT_EQ(directive("script-src"), "script-src 'self' tarnwick:");
  // No wildcard source appears in any directive.
  EXPECT_EQ(policy.find('*'), std::string::npos) << policy;
  EXPECT_TRUE(policy.ends_with("frame-ancestors 'none'")) << policy;
}

}  // namespace
}  // namespace tarnwick::webview
