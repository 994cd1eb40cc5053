#include "skills/skill_store.h"

#include <gtest/gtest.h>

namespace tarnwick::skills {
namespace {

TEST(SkillStore, LimitsAreBounded) {
  EXPECT_EQ(effective_limit(std::nullopt), 50u);
  EXPECT_EQ(effective_limit(500), 200u);
  EXPECT_EQ(effective_limit(0), 0u);
  EXPECT_EQ(effective_limit(100), 100u);
}

TEST(SkillStore, ReadsTheToolsReplyStrictly) {
  const auto ok = parse_store_reply(R"( {"items":[
      {"slug":"a","displayName":"A","summary":"S","latestVersion":{"version":"1.0","changelog":"C"},"extra":1},
      {"slug":"b","displayName":"B"},
      {"slug":"c","displayName":"C","summary":null,"latestVersion":{"version":"2"}}],"nextCursor":null} )");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0], (InstalledSkill{"a", "A", "S", "1.0", "ClawHub", {}, {}, "", "C"}));
  EXPECT_EQ((*ok)[1], (InstalledSkill{"b", "B", {}, {}, "ClawHub", {}, {}, "", {}}));
  EXPECT_EQ((*ok)[2], (InstalledSkill{"c", "C", {}, "2", "ClawHub", {}, {}, "", {}}));
  EXPECT_EQ(parse_store_reply(R"({"items":[]})")->size(), 0u);

  struct Bad {
    std::string text, names;
  };
  const Bad bad[] = {
      {R"({"items":[{"slug":"a"}]})", "struct ClawHubSkill"},
      {R"({"items":[{"slug":1,"displayName":"A"}]})", "struct ClawHubSkill"},
      {R"({"items":[{"slug":"a","displayName":"A","latestVersion":{}}]})", "struct ClawHubVersion"},
      {R"({"items":[{"slug":"a","displayName":"A","latestVersion":"1"}]})", "struct ClawHubVersion"},
      {R"({"items":{}})", "struct ClawHubMarketplaceResponse"},
      {R"([])", "struct ClawHubMarketplaceResponse"},
      {R"({"items":[],"items":[]})", "items"},
      // A progress line before the reply, or anything after it, is refused where it stands.
      {"Fetching latest skills\n{\"items\":[]}", "parse error at line 1, column 1: unexpected character"},
      {"{\"items\":[]} trailing", "parse error at line 1, column 16: unexpected character"},
      {"{\"items\":[{\"slug\":\"\xff\",\"displayName\":\"A\"}]}", "UTF-8"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    const auto r = parse_store_reply(b.text);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(b.names), std::string::npos) << r.error();
  }
}

TEST(SkillStore, FailureTextsNameWhatWentWrong) {
  using End = ListingRun::End;
  struct Case {
    ListingRun run;
    std::string want;
  };
  const Case cases[] = {
      {{End::timed_out}, "获取市场列表超时（15秒）。请检查网络连接或稍后重试"},
      {{End::not_found}, "clawhub 未安装。请先安装: npm install -g clawhub"},
      {{End::start_failed, {}, "", "", "Permission denied (os error 13)"},
       "执行 clawhub explore 失败: Permission denied (os error 13)。请确保已安装 clawhub (npm install -g clawhub)"},
      // A registry that has no such thing is not a missing tool.
      {{End::exited, {1}, "", "✖ not found\n", ""}, "获取市场列表失败: ✖ not found\n。请检查 clawhub 是否正确安装"},
      // Offline, clawhub 0.x prints its two lines, then both again after "Error: ": said once.
      {{End::exited,
        {1},
        "",
        "Network request failed. fetch failed: bad port\nCheck the registry URL, network connection.\n"
        "Error: Network request failed. fetch failed: bad port\nCheck the registry URL, network connection.\n",
        ""},
       "获取市场列表失败: Network request failed. fetch failed: bad port\nCheck the registry URL, network connection.\n"
       "。请检查 clawhub 是否正确安装"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(listing_failure_text(c.run), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::skills
