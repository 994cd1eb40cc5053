#include "skills/skill_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/async_child.h"
#include "support/invoke.h"

#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::skills {
namespace {

TEST(SkillTool, SkillNamesThatMayReachTheTool) {
  for (const char* ok : {"gog", "@owner/demo", "github:owner/repo", "https://github.com/owner/repo", "a_b.c-1"}) {
    EXPECT_TRUE(is_valid_skill_name(ok)) << ok;
  }
  for (const char* bad : {"", "-x", "--force", "a b", "a&b", "a|b", "%PATH%", "a\"b", "a;b", "名字", "a\nb"}) {
    EXPECT_FALSE(is_valid_skill_name(bad)) << bad;
  }
}

TEST(SkillTool, InstallsIntoTheAgentHomeAndForcesOnlyWhenAsked) {
  EXPECT_EQ(install_arguments("/h/.openclaw", "gog", false),
            (std::vector<std::string>{"--workdir", "/h/.openclaw", "--no-input", "install", "gog"}));
  EXPECT_EQ(install_arguments("/h/.openclaw", "gog", true).back(), "--force");
}

TEST(SkillTool, FailureTextsFollowTheToolsOutput) {
  struct Case {
    std::string err, out, want;
  };
  const Case cases[] = {
      // A registry's "not found" is about the skill, not the tool.
      {"✖ Skill not found\n", "", "安装失败: ✖ Skill not found"},
      {"npm ERR! EACCES permission denied", "", "权限不足。请尝试使用管理员权限运行，或检查 .openclaw 目录权限"},
      {"open: permission denied", "", "权限不足。请尝试使用管理员权限运行，或检查 .openclaw 目录权限"},
      {"  Request timeout after 15s \n", "", "网络错误: Request timeout after 15s。请检查网络连接后重试"},
      {"Error: Use --force to install suspicious skills in non-interactive mode", "",
       "安装失败: 技能可能存在安全风险。请检查技能来源后重试"},
      {"✖ Already installed: /h/skills/gog (use --force)\n", "", "安装失败: ✖ Already installed: /h/skills/gog (use --force)"},
      {"", "  one line\n", "安装失败: one line"},
      {"   ", "ignored", "安装失败: "},
      {"", "", "安装失败: 未知错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(install_failure_text(c.err, c.out), c.want);
  }
}

TEST(SkillTool, AnInstallSucceedsOnlyWhenTheSkillsFolderIsThere) {
  struct Case {
    const char* name;
    const char* clawhub;  // the stand-in's body: $2 is the work folder, $5 the skill
    bool installed;
  };
  const Case cases[] = {
      {"demo", "exit 0", false},                                               // says yes, installs nothing
      {"demo", "echo 'OK. Installed demo'", false},
      {"demo", "mkdir -p \"$2/skills/other\"", false},                         // another folder is not this skill
      {"demo", "mkdir -p \"$2/skills/demo\" && touch \"$2/skills/demo/SKILL.md\"", true},
      {"Ann/demo", "mkdir -p \"$2/skills/@ann/demo\"", true},                  // owner folders in lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clawhub);
    testing::ScratchHome home;
    testing::StandinTools tools;
    tools.add("clawhub", c.clawhub);
    ::setenv("PATH", tools.path_value().c_str(), 1);
    const auto r = install_skill(c.name, false);
    EXPECT_EQ(r.has_value(), c.installed) << (r ? *r : r.error());
    if (!c.installed) {
      EXPECT_NE(r.error().find("clawhub 报告成功，但技能目录"), std::string::npos) << r.error();
    }
    EXPECT_EQ(tools.calls("clawhub").size(), 1U);
  }
}

// Slow children are awaited, not waited for: with four times as many slow
// installs in flight as the pool has workers, a quick command still answers at
// once. (A measure of starvation, not of speed: the slow children sleep ten
// minutes, so the gap is unmistakable even on a loaded machine.)
TEST(SkillTool, SlowInstallsHoldNoWorker) {
  testing::ScratchHome home;
  testing::StandinTools tools;
  tools.add("clawhub", "exec sleep 600");
  ::setenv("PATH", tools.path_value().c_str(), 1);
  const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
  testing::NullSink sink;
  Dispatcher dispatcher(testing::AppDispatcher::make_table(), sink, workers);
  std::vector<std::future<Reply>> installs;
  for (unsigned i = 0; i < 4 * workers; ++i) {
    auto done = std::make_shared<std::promise<Reply>>();
    installs.push_back(done->get_future());
    dispatcher.invoke("install_skill", {{"skillName", "slow-" + std::to_string(i)}},
                      [done](Reply r) { done->set_value(std::move(r)); });
  }
  // Wait until every child runs (what the next step needs), for at most a minute.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (tools.calls("clawhub").size() < 4 * workers && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(tools.calls("clawhub").size(), 4 * workers);
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const Reply version = testing::invoke_sync(dispatcher, "get_app_version");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(version.has_value());
    EXPECT_LT(took, std::chrono::milliseconds(50)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  }
  for (const auto& f : installs) EXPECT_NE(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  // Ending the children answers every install (as a failure) and leaves nothing running.
  platform::end_window_children();
  for (auto& f : installs) {
    ASSERT_EQ(f.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_FALSE(f.get().has_value());
  }
}

}  // namespace
}  // namespace tarnwick::skills
