#include "skills/skill_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/log_capture.h"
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
      {"✖ Already installed: /h/skills/gog (use --force)\n", "",
       "安装失败: ✖ Already installed: /h/skills/gog (use --force)"},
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
      {"demo", "exit 0", false},  // says yes, installs nothing
      {"demo", "echo 'OK. Installed demo'", false},
      {"demo", "mkdir -p \"$2/skills/other\"", false},  // another folder is not this skill
      {"demo", "mkdir -p \"$2/skills/demo\" && touch \"$2/skills/demo/SKILL.md\"", true},
      {"Ann/demo", "mkdir -p \"$2/skills/@ann/demo\"", true},  // owner folders in lower case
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

// The presence check's three probes in turn: the tool on the program's own
// PATH; the tool where installs put it, answering --cli-version; npm's global
// listing. Each says which one found it.
TEST(SkillTool, PresenceIsProbedOnThePathThenByRunningTheToolThenThroughNpm) {
  struct Case {
    const char* name;
    bool on_path;                  // a clawhub among the program's own PATH
    const char* installed_answer;  // body of a clawhub in ~/.npm-global/bin, or none
    const char* npm_listing;
    bool installed;
    const char* line;
    bool npm_asked;
  };
  const Case cases[] = {
      {"on the PATH", true, nullptr, "", true, "clawhub found in PATH via system check", false},
      {"answers where installs go", false, "echo 0.23.3", "", true, "clawhub command executed successfully", false},
      {"there but failing", false, "exit 1", "/usr/lib\n└── clawhub@0.23.3", true, "clawhub found in npm global list",
       true},
      {"nowhere", false, nullptr, "/usr/lib\n└── (empty)", false, "clawhub not found after all checks", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchHome home;
    testing::StandinTools tools;
    if (c.on_path) tools.add("clawhub", "exit 3");
    tools.add("npm", std::string("printf '") + c.npm_listing + "\\n'");
    const auto installed = home.path() / ".npm-global/bin/clawhub";
    if (c.installed_answer != nullptr) {
      testing::write_text(installed, std::string("#!/bin/sh\necho \"$*\" >> \"$HOME/clawhub-calls.txt\"\n") +
                                         c.installed_answer + "\n");
      std::filesystem::permissions(installed, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", tools.path_value().c_str(), 1);
    testing::LogCapture log("tarnwick::commands::skills=debug");
    EXPECT_EQ(clawhub_installed(), c.installed);
    EXPECT_TRUE(log.has_line(c.line)) << log.text();
    // Found on the PATH it is not run; else the one where installs go is asked once.
    EXPECT_TRUE(tools.calls("clawhub").empty());
    EXPECT_EQ(testing::read_text(home.path() / "clawhub-calls.txt"), c.installed_answer ? "--cli-version\n" : "");
    EXPECT_EQ(tools.calls("npm").size(), c.npm_asked ? 1U : 0U);
  }
}

}  // namespace
}  // namespace tarnwick::skills
