/*
 * Tests the skill store from outside: the bounds on the listing limit, the strict reading of the
 * tool's JSON reply, the error text for each way a listing run can end, and marketplace_skills
 * itself with the clock set through StoreOptions.now. The last two tests put the tools' directory
 * alone on PATH, so the clawhub that runs is the script given to tools.add. They run
 * marketplace_skills on a strand of a one-thread pool through co_spawn with use_future, and count
 * the tool's calls. forget_store_cache runs before and after them, so the process-wide cache
 * carries nothing between tests.
 */
#include "skills/skill_store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "support/log_capture.h"
#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::skills {
namespace {

// No limit gives the default of 50, and 500 is cut to the maximum of 200. Zero is kept as zero,
// not replaced by the default.
TEST(SkillStore, LimitsAreBounded) {
  EXPECT_EQ(effective_limit(std::nullopt), 50u);
  EXPECT_EQ(effective_limit(500), 200u);
  EXPECT_EQ(effective_limit(0), 0u);
  EXPECT_EQ(effective_limit(100), 100u);
}

// The accepted reply shows what may vary: unknown keys in a record ("extra") or at the top
// ("nextCursor"), a null summary, and a latestVersion without a changelog.
TEST(SkillStore, ReadsTheToolsReplyStrictly) {
  const auto ok = parse_store_reply(R"( {"items":[
      {"slug":"a","displayName":"A","summary":"S","latestVersion":{"version":"1.0","changelog":"C"},"extra":1},
      {"slug":"b","displayName":"B"},
      {"slug":"c","displayName":"C","summary":null,"latestVersion":{"version":"2"}}],"nextCursor":null} )");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 3u);
  // Version and changelog come from the nested latestVersion object, and the fifth field is
  // "ClawHub" in every record read here.
  EXPECT_EQ((*ok)[0], (InstalledSkill{"a", "A", "S", "1.0", "ClawHub", {}, {}, "", "C"}));
  EXPECT_EQ((*ok)[1], (InstalledSkill{"b", "B", {}, {}, "ClawHub", {}, {}, "", {}}));
  EXPECT_EQ((*ok)[2], (InstalledSkill{"c", "C", {}, "2", "ClawHub", {}, {}, "", {}}));
  EXPECT_EQ(parse_store_reply(R"({"items":[]})")->size(), 0u);

  // Each refused input is paired with a piece that its error must contain, not the whole text.
  struct Bad {
    std::string text, names;
  };
  // In order, the refused inputs are: a record without displayName, a non-string slug, a
  // latestVersion without version, a latestVersion that is a string, items as an object, a
  // top-level array, a repeated key, and bytes that are not UTF-8.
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
  // A ListingRun is built positionally as {end, status, out, err, start_error}. Only an exited run
  // puts its stderr into the text, and only a start failure uses start_error.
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
    // The whole text is compared, so the separator and stderr's trailing newline are part of the
    // expected value.
    EXPECT_EQ(listing_failure_text(c.run), c.want);
  }
}

// A clock before 1970 gives no start time to age the cache by: the call fails
// in words, and the tool is not asked.
TEST(SkillStore, AClockBefore1970FailsTheListing) {
  namespace asio = boost::asio;
  testing::ScratchHome home;
  testing::StandinTools tools;
  tools.add("clawhub", R"(echo '{"items":[]}')");
  ::setenv("PATH", tools.path_value().c_str(), 1);
  // The cache is emptied so that no earlier listing for limit 10 can answer these calls.
  forget_store_cache();
  struct Case {
    std::int64_t now;
    const char* want;
  };
  // The second case uses the most negative int64. Its magnitude, 9223372036854775808, is one more
  // than the int64 maximum, so the message has to print it without negating the value in int64.
  const Case cases[] = {
      {-1, "获取系统时间失败: the system clock reads 1 s before 1970-01-01 00:00:00 UTC"},
      {std::numeric_limits<std::int64_t>::min(),
       "获取系统时间失败: the system clock reads 9223372036854775808 s before 1970-01-01 00:00:00 UTC"},
  };
  asio::thread_pool pool(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    auto strand = asio::make_strand(pool.get_executor());
    StoreOptions options;
    options.now = c.now;
    using Listed = std::expected<Json, std::string>;
    // .get() blocks the test thread until the coroutine on the pool's single thread has finished.
    const Listed listed = asio::co_spawn(strand, marketplace_skills(strand, 10, options), asio::use_future).get();
    EXPECT_EQ(listed, Listed(std::unexpected(std::string(c.want))));
  }
  // Neither failing call ran the tool.
  EXPECT_TRUE(tools.calls("clawhub").empty());
  // The epoch itself is a time: the tool is asked.
  auto strand = asio::make_strand(pool.get_executor());
  StoreOptions epoch;
  epoch.now = 0;
  const std::expected<Json, std::string> listed =
      asio::co_spawn(strand, marketplace_skills(strand, 10, epoch), asio::use_future).get();
  // With now = 0 the call goes ahead, and the empty items list becomes an empty JSON array.
  EXPECT_EQ(listed, (std::expected<Json, std::string>(Json::array())));
  EXPECT_EQ(tools.calls("clawhub").size(), 1U);
  forget_store_cache();
}

// An empty list is a list: once fetched it is the fallback of a later failed
// listing as any other (the tool's "no skills" stays the answer while it cannot
// be asked).
TEST(SkillStore, AnEmptyCachedListIsServedAfterAFailure) {
  namespace asio = boost::asio;
  testing::ScratchHome home;
  testing::StandinTools tools;
  const testing::KeptPath kept_path;
  ::setenv("PATH", tools.path_value().c_str(), 1);
  forget_store_cache();
  asio::thread_pool pool(1);
  using Listed = std::expected<Json, std::string>;
  const auto list = [&](std::int64_t now) {
    auto strand = asio::make_strand(pool.get_executor());
    StoreOptions options;
    options.now = now;
    return asio::co_spawn(strand, marketplace_skills(strand, 10, options), asio::use_future).get();
  };
  const std::int64_t then = 1'800'000'000;
  tools.add("clawhub", R"(echo 'offline' >&2; exit 1)");
  const std::string failed = "获取市场列表失败: offline\n。请检查 clawhub 是否正确安装";
  // With nothing cached, the failed run's text is the answer: the stderr "offline\n" wrapped in
  // the listing-failure text.
  EXPECT_EQ(list(then), Listed(std::unexpected(failed)));  // nothing cached yet

  tools.add("clawhub", R"(echo '{"items":[]}')");
  // This success leaves an empty array cached for limit 10 at time `then`.
  EXPECT_EQ(list(then), Listed(Json::array()));
  tools.add("clawhub", R"(echo 'offline' >&2; exit 1)");
  testing::LogCapture log("tarnwick::commands::skills=info");
  // Eight hours (28800 s) is past the six-hour freshness of 21600 s, so the tool is asked again
  // and fails, and the cached list is served. It is empty, so it has no records to carry "stale":
  // true and equals a plain empty array.
  EXPECT_EQ(list(then + 8 * 3600), Listed(Json::array()));
  EXPECT_TRUE(log.has_line("Returning stale cache due to command failure (age: 28800s)")) << log.text();
  // Three calls: the failure, the success, and the second failure. Nothing was answered from the
  // cache without asking the tool.
  EXPECT_EQ(tools.calls("clawhub").size(), 3U);
  forget_store_cache();
}

}  // namespace
}  // namespace tarnwick::skills
