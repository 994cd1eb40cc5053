#include "skills/skill_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>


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

}  // namespace
}  // namespace tarnwick::skills
