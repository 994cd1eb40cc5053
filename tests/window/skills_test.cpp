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

// Returns "" when the tile is absent instead of failing, so a missing tile shows up as a mismatch.
std::string count_of(WindowSession& s, const std::string& category) {
  return s
      .execute("const e = document.querySelector('[data-testid=skills-count-" + category +
               "]'); return e ? e.textContent : '';")
      .get<std::string>();
}

int cards(WindowSession& s) {
  return s.execute("return document.querySelectorAll('[data-testid^=skill-card-]').length").get<int>();
}

TEST(SkillsWindow, ListSearchRemoveAndInstallFromTheStore) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  // Declared before s, so the registry outlives the window; clawhub reaches it through
  // CLAWHUB_REGISTRY.
  SkillRegistry registry;
  WindowSession s(
      "skills", {"CLAWHUB_REGISTRY=" + registry.base_url(), "CLAWHUB_DISABLE_TELEMETRY=1"}, [&](const fs::path& home) {
        const fs::path own = home / ".openclaw" / "skills";
        write_text(own / "alpha" / "SKILL.md", "---\nname: Alpha\ndescription: Sorts files\n---\n# Alpha\n");
        write_text(own / "beta" / "SKILL.md", "---\nname: Beta\ndescription: Takes notes\n---\n");
        // This skill has no name in its front matter, yet it still counts among the four cards.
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
  // The three folders under ~/.openclaw/skills count as built-in, and gamma under the workspace
  // counts as workspace.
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
  // With the search cleared, the workspace tile filters by kind down to gamma alone.
  click(s, "[data-testid=skills-stat-workspace]");
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 1"));
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=skill-card-gamma]')").get<bool>());
  click(s, "[data-testid=skills-stat-all]");
  // Back to four cards, which also proves the backspaces emptied the search.
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 4"));

  // Removal asks first, then takes only that folder.
  click(s, "[data-testid=skill-uninstall-alpha]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-remove-confirm]')"));
  screenshot(s, "skills-remove-confirm.png");
  click(s, "[data-testid=skill-remove-confirm]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-card-alpha]')"));
  // Alpha's folder is gone while beta's stays, so only the chosen folder was removed.
  EXPECT_FALSE(fs::exists(s.home() / ".openclaw" / "skills" / "alpha"));
  EXPECT_TRUE(fs::exists(s.home() / ".openclaw" / "skills" / "beta" / "SKILL.md"));
  EXPECT_EQ(cards(s), 3);

  // The store lists the registry's skills and installs one onto the page.
  click(s, "[data-testid=skills-open-store]");
  // On timeout the store's own text is printed.
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=store-card-note-taker]')", 60s))
      << s.execute("const e = document.querySelector('[data-testid=skill-store]'); return e ? e.innerText : ''").dump();
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=store-card-wallet-sweeper]')").get<bool>());
  screenshot(s, "skills-store.png");
  click(s, "[data-testid=store-install-note-taker]");
  // Done when the store has closed and the installed skill has a card on the page.
  ASSERT_TRUE(
      s.wait_for("return !document.querySelector('[data-testid=skill-store]') && "
                 "!!document.querySelector('[data-testid=skill-card-note-taker]')",
                 90s));
  EXPECT_TRUE(fs::exists(s.home() / ".openclaw" / "skills" / "note-taker" / "SKILL.md"));
  // The three left after the removal plus the new one.
  EXPECT_EQ(cards(s), 4);
  screenshot(s, "skills-installed.png");

  // Opened again, the store says the skill is installed instead of offering it.
  click(s, "[data-testid=skills-open-store]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=store-card-note-taker]')", 60s));
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=store-installed-note-taker]')?.textContent ?? ''"),
            Json("已安装"));
  // Only the installed skill loses its install button; the other keeps its own.
  EXPECT_FALSE(s.execute("return !!document.querySelector('[data-testid=store-install-note-taker]')").get<bool>());
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=store-install-wallet-sweeper]')").get<bool>());
}

std::string page_text(WindowSession& s) { return s.execute("return document.body.innerText").get<std::string>(); }

// The test id of the focused element or its nearest ancestor that has one, or "" if none; used in
// failure messages.
std::string active_testid(WindowSession& s) {
  return s.execute("return document.activeElement?.closest('[data-testid]')?.dataset.testid ?? ''").get<std::string>();
}

// The switch of a skill through its configuration dialog and its drawer: the
// state lands in openclaw.json where OpenClaw reads it, a document OpenClaw
// refuses is not written and the refusal is shown, and each panel keeps the
// keyboard (Tab stays inside, Esc closes it, the focus goes back).
TEST(SkillsWindow, SwitchesThroughOpenClawsDocumentAndPanelsKeepTheKeyboard) {
  TARNWICK_REQUIRE_PEERS(peers);
  WindowSession s("skills-switch", {"PATH=" + peers.path_value()}, [&](const fs::path& home) {
    const fs::path own = home / ".openclaw" / "skills";
    write_text(own / "alpha" / "SKILL.md", "---\nname: Alpha\ndescription: Sorts files\n---\n# Alpha\n");
    write_text(own / "beta" / "SKILL.md", "---\nname: Beta\ndescription: Takes notes\n---\n");
    // Entries are keyed by the skill's name "Beta", and its env must survive the switch.
    write_text(home / ".openclaw" / "openclaw.json",
               R"({"gateway": {"mode": "local"}, "skills": {"entries": {"Beta": {"env": {"BETA_REGION": "eu"}}}}})");
    const fs::path bin = home / ".local" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(peers.node_bin_dir / "node", bin / "node");
    // Here openclaw sits in ~/.local/bin beside node, which the PATH given to the program reaches.
    fs::create_symlink(peers.openclaw_bin, bin / "openclaw");
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  ASSERT_TRUE(open_page(s, "skills", 15s));
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid^=skill-card-]').length === 2", 15s))
      << page_text(s);
  EXPECT_EQ(count_of(s, "installed"), "2");
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=skill-category-alpha]').textContent"), "未分类");
  s.post("window/rect", {{"width", 1440}, {"height", 900}});
  ASSERT_TRUE(s.wait_for("return window.innerWidth === 1440"));
  screenshot(s, "skills-1440x900-light.png");

  // The configuration dialog: base info, the stored environment, the switch.
  click(s, "[data-testid=skill-configure-beta]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-config-env]')"));
  EXPECT_NE(s.execute("return document.querySelector('[data-testid=skill-config]').textContent")
                .get<std::string>()
                .find("BETA_REGION"),
            std::string::npos);
  click(s, "[data-testid=skill-config-switch]");
  // The long wait covers OpenClaw checking the document before the page reports the new state.
  ASSERT_TRUE(s.wait_for(
      "return document.querySelector('[data-testid=skill-config-status]')?.dataset.status === 'disabled'", 120s))
      << page_text(s);
  Json doc = Json::parse(read_text(s.home() / ".openclaw" / "openclaw.json"));
  // The switch writes enabled beside the existing env instead of replacing the entry.
  EXPECT_EQ(doc["skills"]["entries"]["Beta"]["enabled"], false);
  EXPECT_EQ(doc["skills"]["entries"]["Beta"]["env"]["BETA_REGION"], "eu");
  // Disabling beta takes the installed count from 2 to 1, so this tile counts enabled skills.
  EXPECT_EQ(count_of(s, "installed"), "1");
  screenshot(s, "skills-config-dialog.png");
  // Twelve presses cycle through the dialog's controls more than once; focus must still be inside
  // it.
  for (int i = 0; i < 12; ++i) press_key(s, "\xEE\x80\x84");  // Tab, round and round
  EXPECT_TRUE(s.execute("return !!document.activeElement.closest('[data-testid=skill-config]')").get<bool>())
      << active_testid(s);
  press_key(s, "\xEE\x80\x8C");  // Esc
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-config]')"));
  // Closing returns focus to the button that opened the dialog.
  ASSERT_TRUE(s.wait_for("return document.activeElement?.dataset.testid === 'skill-configure-beta'"))
      << active_testid(s);

  // The drawer: the business status as stored; a refused document changes nothing.
  const fs::path config = s.home() / ".openclaw" / "openclaw.json";
  doc = Json::parse(read_text(config));
  // A string port makes OpenClaw refuse any document built from this file, so the switch below
  // must fail.
  doc["gateway"]["port"] = "eighteen";
  write_text(config, doc.dump(2));
  // The file as written, kept to prove the refused switch leaves it byte for byte.
  const std::string refused_text = read_text(config);
  click(s, "[data-testid=skill-card-alpha]");
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=skill-details-status]')?.dataset.status === 'enabled'"));
  click(s, "[data-testid=skill-details-switch]");
  ASSERT_TRUE(
      s.wait_for("return [...document.querySelectorAll('[data-testid=toast-stack] > *')].some((t) => "
                 "t.textContent.includes('gateway.port'))",
                 120s))
      << page_text(s);
  EXPECT_EQ(read_text(config), refused_text);
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=skill-details-status]').dataset.status"), "enabled");
  screenshot(s, "skills-switch-refused.png");
  press_key(s, "\xEE\x80\x8C");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-details]')"));

  // The command dialog shows the forms a name may take; Esc closes it too.
  click(s, "[data-testid=skills-command-install]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-command-formats]')"));
  EXPECT_NE(s.execute("return document.querySelector('[data-testid=skill-command-formats]').textContent")
                .get<std::string>()
                .find("github:owner/repository"),
            std::string::npos);
  press_key(s, "\xEE\x80\x8C");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=skill-command-dialog]')"));

  s.post("window/rect", {{"width", 900}, {"height", 600}});
  ASSERT_TRUE(s.wait_for("return window.innerWidth === 900 && window.innerHeight === 600"));
  // At the smallest size the page must not scroll sideways.
  EXPECT_EQ(
      s.execute("const p = document.querySelector('[data-testid=skills-page]'); return p.scrollWidth <= p.clientWidth"),
      true);
  screenshot(s, "skills-900x600-light.png");
}

}  // namespace
}  // namespace tarnwick::testing
