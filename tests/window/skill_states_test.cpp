// What the skills page and its store say is what is so, in Chinese: with no
// skill installed the page says so instead of blaming a search; a skill
// without a tag is not badged as one of the "其他技能" that the tile counts;
// its details give its state in the page's words and draw its description's
// Markdown; and a store listing that the skills tool gave up on after a few
// seconds does not claim to have waited 15.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(SkillStates, WithNothingInstalledThePageSaysSo) {
  WindowSession s("skill-states-empty");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "skills", 30s));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skills-empty]')", 20s)) << page_report(s);
  EXPECT_EQ(text_of(s, "[data-testid=skills-empty]"), "尚未安装任何技能可从技能商店安装，或按名称通过命令安装");
  screenshot(s, "skill-states-empty.png");
}

// One skill of the user's, its description in Markdown; a skills tool that
// answers its version and fails a listing as curl does when it gives up
// after six seconds (no registry here can be made that slow to connect).
void prepare_skills(const fs::path& home) {
  write_text(home / ".openclaw/skills/sorter/SKILL.md",
             "---\nname: Sorter\ndescription: Sorts files by **date** and `size`\n---\n# Sorter\n");
  const fs::path tool = home / ".local/bin/clawhub";
  write_text(tool,
             "#!/bin/sh\n"
             "case \"$*\" in\n"
             "  *explore*) echo 'Error: curl: (28) Connection timed out after 6002 milliseconds' >&2; exit 1;;\n"
             "  *) echo 0.9.0;;\n"
             "esac\n");
  fs::permissions(tool, fs::perms::owner_all);
}

TEST(SkillStates, ASkillReadsAsWhatItIsAndTheStoreSaysHowItFailed) {
  WindowSession s("skill-states", {}, prepare_skills);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "skills", 30s));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-card-sorter]')", 20s)) << page_report(s);
  EXPECT_EQ(text_of(s, "[data-testid=skills-count-other]"), "0");
  EXPECT_EQ(text_of(s, "[data-testid=skill-category-sorter]"), "未分类");

  click(s, "[data-testid=skill-card-sorter]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-details-description]')", 10s))
      << page_report(s);
  const Json details = s.execute(R"JS(
    const d = document.querySelector('[data-testid=skill-details-description]');
    const status = document.querySelector('[data-testid=skill-details-status]');
    return [d.textContent, !!d.querySelector('strong'), !!d.querySelector('code'), status.textContent, status.title];
  )JS");
  EXPECT_EQ(details, Json::array({"Sorts files by date and size", true, true, "已启用", "enabled"}));
  screenshot(s, "skill-states-details.png");
  close_with_escape(s);

  click(s, "[data-testid=skills-open-store]");
  const std::string message = "return (document.querySelector('[data-testid=skill-store]')?.textContent ?? '')";
  ASSERT_TRUE(s.wait_for(message + ".includes('重试')", 30s)) << page_report(s);
  const std::string said = s.execute(message).get<std::string>();
  EXPECT_NE(said.find("技能商店没有及时回应，请检查网络后重试"), std::string::npos) << said;
  EXPECT_EQ(said.find("15秒"), std::string::npos) << said;
  screenshot(s, "skill-states-store-timeout.png");
}

}  // namespace
}  // namespace tarnwick::testing
