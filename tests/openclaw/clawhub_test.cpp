// The skills commands with the real skills tool (clawhub, as the setup
// installed it) against a stand-in registry on 127.0.0.1, in a scratch home.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "skills/skill_store.h"
#include "skills/skill_tool.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "support/skill_registry.h"
#include "util/text.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchHome;
using testing::SkillRegistry;

class Clawhub : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("CLAWHUB_REGISTRY", m_registry.base_url().c_str(), 1);
    ::setenv("CLAWHUB_DISABLE_TELEMETRY", "1", 1);
    skills::forget_store_cache();
  }
  void TearDown() override {
    ::unsetenv("CLAWHUB_REGISTRY");
    ::unsetenv("CLAWHUB_DISABLE_TELEMETRY");
    skills::forget_store_cache();
  }
  std::size_t listing_requests() const {
    std::size_t n = 0;
    for (const auto& r : m_registry.requests()) n += r.path() == "/api/v1/skills";
    return n;
  }
  // Two listings at once, straight on the store with a short time-out.
  std::vector<std::expected<Json, std::string>> list_twice(std::chrono::milliseconds timeout,
                                                           std::optional<std::int64_t> now = {}) {
    asio::thread_pool pool(2);
    std::vector<std::future<std::expected<Json, std::string>>> futures;
    for (int i = 0; i < 2; ++i) {
      auto strand = asio::make_strand(pool.get_executor());
      futures.push_back(
          asio::co_spawn(strand, skills::marketplace_skills(strand, 100, {timeout, now}), asio::use_future));
    }
    std::vector<std::expected<Json, std::string>> out;
    for (auto& f : futures) out.push_back(f.get());
    return out;
  }

  ScratchHome m_home;
  SkillRegistry m_registry;
  testing::AppDispatcher m_call;
};

TEST_F(Clawhub, StoreListsTheRegistryAndInstallsWhereTheListingLooks) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  testing::install_peers(m_home, peers);
  testing::link_clawhub(m_home.path(), clawhub);
  ASSERT_EQ(m_call("check_clawhub_installed"), CommandReply(Json(true)));

  const auto listed = m_call("get_marketplace_skills", {{"limit", 100}});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0]["id"], SkillRegistry::k_clean);
  EXPECT_EQ((*listed)[0]["name"], "Note Taker");
  EXPECT_EQ((*listed)[0]["version"], "1.2.0");
  EXPECT_EQ((*listed)[0]["author"], "ClawHub");
  EXPECT_EQ((*listed)[0]["content"], "First release of Note Taker");
  EXPECT_FALSE((*listed)[0].contains("stale"));
  // Within six hours the same limit is answered from the cache; another limit asks again.
  EXPECT_EQ(m_call("get_marketplace_skills", {{"limit", 100}}), listed);
  EXPECT_EQ(listing_requests(), 1u);
  const auto one = m_call("get_marketplace_skills", {{"limit", 1}});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->size(), 1u);
  EXPECT_EQ(listing_requests(), 2u);

  // A clean skill installs into the skills folder that the listing scans.
  ASSERT_EQ(m_call("install_skill", {{"skillName", SkillRegistry::k_clean}}),
            CommandReply(Json("技能 note-taker 安装成功")));
  EXPECT_TRUE(fs::exists(m_home.agent_home() / ".clawhub" / "lock.json"));
  const auto installed = m_call("get_installed_skills");
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_EQ(installed->size(), 1u);
  EXPECT_EQ((*installed)[0]["id"], SkillRegistry::k_clean);
  EXPECT_EQ((*installed)[0]["name"], "Note Taker");
  EXPECT_EQ((*installed)[0]["version"], "1.2.0");

  // A second install is refused until the user asks for a reinstall.
  const auto again = m_call("install_skill", {{"skillName", SkillRegistry::k_clean}});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("Already installed"), std::string::npos) << again.error();
  EXPECT_TRUE(m_call("install_skill", {{"skillName", SkillRegistry::k_clean}, {"force", true}}));

  // A flagged skill is refused with the warning, and installed only when confirmed.
  const auto flagged = m_call("install_skill", {{"skillName", SkillRegistry::k_flagged}});
  ASSERT_FALSE(flagged);
  EXPECT_EQ(flagged.error(), "安装失败: 技能可能存在安全风险。请检查技能来源后重试");
  EXPECT_FALSE(fs::exists(m_home.agent_home() / "skills" / SkillRegistry::k_flagged));
  EXPECT_TRUE(m_call("install_skill", {{"skillName", SkillRegistry::k_flagged}, {"force", true}}));
  EXPECT_TRUE(fs::exists(m_home.agent_home() / "skills" / SkillRegistry::k_flagged / "SKILL.md"));

  // A name the registry does not know is the registry's answer, not a missing tool.
  const auto unknown = m_call("install_skill", {{"skillName", "no-such-skill"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().find("未安装"), std::string::npos) << unknown.error();
  EXPECT_NE(unknown.error().find("not found"), std::string::npos) << unknown.error();
  const auto refused = m_call("install_skill", {{"skillName", "--force"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("--force"), std::string::npos);
}

TEST_F(Clawhub, AListingThatHangsEndsAtTheTimeOutAndCallsShareOneChild) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  testing::install_peers(m_home, peers);
  testing::link_clawhub(m_home.path(), clawhub);

  m_registry.hang_listing(true);
  const auto start = std::chrono::steady_clock::now();
  // Long enough for the tool to start and ask on a busy machine.
  for (const auto& r : list_twice(std::chrono::milliseconds(8000))) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "获取市场列表超时（15秒）。请检查网络连接或稍后重试");
  }
  // Both calls waited for the one child, which the time-out ended (the tool
  // itself would wait 15 s and try again).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14));
  EXPECT_LE(listing_requests(), 1u);

  // A list fetched earlier is served after a failure, and says it is old.
  m_registry.hang_listing(false);
  const std::int64_t then = 1'800'000'000;
  ASSERT_TRUE(list_twice(std::chrono::milliseconds(15000), then)[0]);
  m_registry.hang_listing(true);
  const auto stale = list_twice(std::chrono::milliseconds(3000), then + 8 * 3600);
  for (const auto& r : stale) {
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0]["stale"], true);
  }
}

TEST_F(Clawhub, WithoutTheToolNothingIsFetchedAndNpmManagesIt) {
  // No clawhub anywhere on the PATH; a stand-in npm and npx record their calls
  // (never the machine's own npm: it would change the global packages).
  testing::write_stand_in_npm(m_home.path(), "", 1);
  testing::write_text(m_home.path() / ".local" / "bin" / "npx", "#!/bin/sh\necho npx >> \"$HOME/npx-calls.txt\"\n");
  fs::permissions(m_home.path() / ".local" / "bin" / "npx", fs::perms::owner_all);

  EXPECT_EQ(m_call("check_clawhub_installed"), CommandReply(Json(false)));
  const auto listed = m_call("get_marketplace_skills");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "clawhub 未安装。请先安装: npm install -g clawhub");
  EXPECT_FALSE(fs::exists(m_home.path() / "npx-calls.txt"));
  const auto install = m_call("install_skill", {{"skillName", "demo"}});
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "clawhub 未安装或不在 PATH 中。请先安装 ClawHub 工具以安装技能");
  EXPECT_TRUE(fs::is_directory(m_home.agent_home()));

  // npm's own failure is its text (npm tells no prefix: the user's own is
  // used); npm that ends well but leaves no tool that answers is no install.
  const std::string prefix = (m_home.path() / ".npm-global").string();
  testing::write_stand_in_npm(m_home.path(), "npm ERR! EACCES", 1);
  EXPECT_EQ(m_call("install_clawhub"),
            CommandReply(std::unexpected(std::string("安装 clawhub 失败: npm ERR! EACCES"))));
  testing::write_stand_in_npm(m_home.path(), "", 0);
  EXPECT_EQ(m_call("install_clawhub"), CommandReply(std::unexpected("安装 clawhub 失败: npm 已执行，但 " + prefix +
                                                                    "/bin/clawhub -V 没有回答: 找不到该命令")));
  EXPECT_EQ(m_call("uninstall_clawhub"), CommandReply(Json("Clawhub 卸载成功")));
  // A global listing that holds the tool counts.
  testing::write_stand_in_npm(m_home.path(), "/usr/lib\n└── clawhub@0.23.3", 0);
  EXPECT_EQ(m_call("check_clawhub_installed"), CommandReply(Json(true)));
  EXPECT_EQ(read_text(m_home.path() / "npm-calls.txt"),
            "list -g clawhub --depth=0\nlist -g clawhub --depth=0\n"
            "config get prefix\ninstall -g --prefix " +
                prefix +
                " clawhub@0.23.3\n"
                "config get prefix\ninstall -g --prefix " +
                prefix +
                " clawhub@0.23.3\n"
                "config get prefix\nuninstall -g --prefix " +
                prefix + " clawhub\nlist -g clawhub --depth=0\n");
}

// The real install from the npm registry (as the setup's), into the npm prefix
// of the scratch home: the pinned release, which then answers and is the one
// the presence check, the store and skill installs find.
TEST_F(Clawhub, InstallsThePinnedToolFromTheRegistryWhereTheSkillsCodeFindsIt) {
  TARNWICK_REQUIRE_PEERS(peers);
  const fs::path prefix = m_home.path() / "npm-prefix";
  ::setenv("npm_config_prefix", prefix.c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv("npm_config_prefix"); }
  } unset;
  ::setenv("PATH", (peers.node_bin_dir.string() + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_EQ(m_call("check_clawhub_installed"), CommandReply(Json(false)));

  ASSERT_EQ(m_call("install_clawhub"), CommandReply(Json("Clawhub 安装成功")));
  const fs::path tool = prefix / "bin/clawhub";
  auto version = platform::run_captured({tool.string(), {"-V"}, {}});
  ASSERT_TRUE(version.has_value()) << version.error().text;
  EXPECT_EQ(trimmed(version->out), "0.23.3");
  EXPECT_EQ(m_call("check_clawhub_installed"), CommandReply(Json(true)));
  EXPECT_EQ(skills::locate_clawhub(), tool.string());
  const auto listed = m_call("get_marketplace_skills", {{"limit", 100}});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(listed->size(), 2u);

  EXPECT_EQ(m_call("uninstall_clawhub"), CommandReply(Json("Clawhub 卸载成功")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tool)));
}

}  // namespace
}  // namespace tarnwick
