// The skills page in the real window: the fixture skills counted and listed,
// the search, a removal after its confirmation, and the store listing the
// stand-in registry through the real clawhub and installing from it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/scratch.h"
#include "support/skill_registry.h"
#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string count_of(WindowSession& s, const std::string& category) {
  return s.execute("const e = document.querySelector('[data-testid=skills-count-" + category +
                   "]'); return e ? e.textContent : '';")
      .get<std::string>();
}

int cards(WindowSession& s) {
  return s.execute("return document.querySelectorAll('[data-testid^=skill-card-]').length").get<int>();
}

TEST(SkillsWindow, ListSearchRemoveAndInstallFromTheStore) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  SkillRegistry registry;
  WindowSession s("skills", {"CLAWHUB_REGISTRY=" + registry.base_url(), "CLAWHUB_DISABLE_TELEMETRY=1"},
                  [&](const fs::path& home) {
                    const fs::path own = home / ".openclaw" / "skills";
                    write_text(own / "alpha" / "SKILL.md", "---\nname: Alpha\ndescription: Sorts files\n---\n# Alpha\n");
                    write_text(own / "beta" / "SKILL.md", "---\nname: Beta\ndescription: Takes notes\n---\n");
                    write_text(own / "broken" / "SKILL.md", "---\ndescription: no name\n---\n");
                    write_text(home / ".openclaw" / "workspace" / "skills" / "gamma" / "SKILL.md",
                               "---\nname: Gamma\ndescription: Workspace helper\n---\n");
                    const fs::path bin = home / ".local" / "bin";
                    fs::create_directories(bin);
                    fs::create_symlink(peers.node_bin_dir / "node", bin / "node");
                    link_clawhub(home, clawhub);
                  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  ASSERT_TRUE(open_page(s, "skills", 15s));

  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 4", 15s));
  EXPECT_EQ(count_of(s, "all"), "4");
  EXPECT_EQ(count_of(s, "workspace"), "1");
  EXPECT_EQ(count_of(s, "built-in"), "3");
  screenshot(s, "skills-page.png");

  // The search filters the loaded list; the workspace card filters by kind.
  type_into(s, "[data-testid=skills-search]", "notes");
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 1"));
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=skill-card-beta]')").get<bool>());
  // Backspaces, as a user clears it (React does not see a WebDriver clear).
  type_into(s, "[data-testid=skills-search]", "\uE003\uE003\uE003\uE003\uE003");
  click(s, "[data-testid=skills-stat-workspace]");
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 1"));
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=skill-card-gamma]')").get<bool>());
  click(s, "[data-testid=skills-stat-all]");
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 4"));

  // Removal asks first, then takes only that folder.
  click(s, "[data-testid=skill-uninstall-alpha]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-remove-confirm]')"));
  screenshot(s, "skills-remove-confirm.png");
  click(s, "[data-testid=skill-remove-confirm]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-card-alpha]')"));
  EXPECT_FALSE(fs::exists(s.home() / ".openclaw" / "skills" / "alpha"));
  EXPECT_TRUE(fs::exists(s.home() / ".openclaw" / "skills" / "beta" / "SKILL.md"));
  EXPECT_EQ(cards(s), 3);

  // The store lists the registry's skills and installs one onto the page.
  click(s, "[data-testid=skills-open-store]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=store-card-note-taker]')", 60s))
      << s.execute("const e = document.querySelector('[data-testid=skill-store]'); return e ? e.innerText : ''")
             .dump();
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=store-card-wallet-sweeper]')").get<bool>());
  screenshot(s, "skills-store.png");
  click(s, "[data-testid=store-install-note-taker]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-store]') && "
                         "!!document.querySelector('[data-testid=skill-card-note-taker]')",
                         90s));
  EXPECT_TRUE(fs::exists(s.home() / ".openclaw" / "skills" / "note-taker" / "SKILL.md"));
  EXPECT_EQ(cards(s), 4);
  screenshot(s, "skills-installed.png");
}

}  // namespace
}  // namespace tarnwick::testing
