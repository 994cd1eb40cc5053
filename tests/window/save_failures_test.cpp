// Saves that fail, in the real window in English at 900 x 600: the settings
// page's save refused by OpenClaw's own validator names the field by its
// label, marks it, says the rule once in the page's language, folds the
// validator's lines below and keeps the focus in the form; the budget dialog,
// whose budget.json is a folder, names the settings it could not read by
// their labels and the cause of the failed save in the page's language, with
// the system's words folded below, and keeps the focus inside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a box (by `css`) draws: its lines, its fold's text and whether the
// fold is open, the Han characters among the lines, and where the focus is.
Json box(WindowSession& s, const std::string& css, const std::string& fold) {
  return s.execute(R"JS(
    const b = document.querySelector(arguments[0]);
    if (!b) return null;
    const f = b.querySelector(arguments[1]);
    const lines = b.innerText.split('\n').map((l) => l.trim()).filter(Boolean);
    const focus = document.activeElement;
    return { lines, han: lines.join(' ').match(/[\u3400-\u9fff]+/g) || [],
             fold: f ? f.querySelector('pre').textContent : null, open: f ? f.open : null,
             focus: focus.id || focus.dataset.testid || focus.tagName,
             focus_in_dialog: !!focus.closest('[role=dialog]') };
  )JS",
                   Json::array({css, fold}));
}

TEST(SaveFailureWindow, ARefusedSettingNamesItsFieldAndTheRuleInThePagesLanguage) {
  TARNWICK_REQUIRE_PEERS(peers);
  WindowSession s("save-failure-settings", {"PATH=" + peers.path_value()}, [&](const fs::path& home) {
    link_openclaw(home, peers);
    write_text(home / ".openclaw/openclaw.json", R"({"gateway": {"mode": "local"}})");
  });
  WindowSize size(s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  choose_language(s, "en-US");
  ASSERT_TRUE(open_page(s, "settings", 30s));

  type_into(s, "#setting-compaction-floor", "-5", true);
  click(s, "[data-testid=settings-save]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=settings-save-error]')", 120s))
      << page_report(s);
  // The focus moves once the error is drawn.
  s.wait_for("return document.activeElement.id === 'setting-compaction-floor'");
  const Json shown = box(s, "[data-testid=settings-save-error]", "[data-testid=settings-save-tool]");
  EXPECT_EQ(shown["lines"], Json::array({"Failed to save settings: “Reserved tokens floor” cannot be less than 0",
                                         "Show OpenClaw's check"}))
      << shown.dump();
  EXPECT_EQ(shown["han"], Json::array()) << shown.dump();
  EXPECT_EQ(shown["fold"], "agents.defaults.compaction.reserveTokensFloor: Too small: expected number to be >=0")
      << shown.dump();
  EXPECT_EQ(shown["open"], false);
  // The field is marked and tied to the error, and has the focus.
  EXPECT_EQ(shown["focus"], "setting-compaction-floor") << shown.dump();
  EXPECT_EQ(s.execute("const f = document.getElementById('setting-compaction-floor');"
                      "return [f.getAttribute('aria-invalid'), f.getAttribute('aria-describedby')]"),
            Json::array({"true", "settings-save-error"}));
  screenshot(s, "save-failure-settings-900x600-en.png");
  // Nothing was written.
  EXPECT_EQ(read_text(s.home() / ".openclaw/openclaw.json"), R"({"gateway": {"mode": "local"}})");
}

TEST(SaveFailureWindow, TheBudgetDialogSaysWhyBudgetJsonCannotBeWrittenInThePagesLanguage) {
  WindowSession s("save-failure-budget", {},
                  [&](const fs::path& home) { fs::create_directories(home / ".openclaw/budget.json"); });
  WindowSize size(s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(show_debug_pages(s));
  choose_language(s, "en-US");
  ASSERT_NO_FATAL_FAILURE(let_the_setup_scan_end(s));
  ASSERT_TRUE(open_page(s, "cost", 30s));
  click(s, "[data-testid=open-budget]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-ignored]')", 10s)) << page_report(s);
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=budget-ignored]').textContent"),
            "budget.json could not be read; every setting uses its default");

  click(s, "[data-testid=budget-save]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-error]')", 30s)) << page_report(s);
  s.wait_for("return document.activeElement.dataset.testid === 'budget-save'");
  const Json shown = box(s, "[data-testid=budget-error]", "[data-testid=budget-error-details]");
  EXPECT_EQ(shown["lines"],
            Json::array({"Failed to save budget settings: Where budget.json belongs there is a folder, not a file. "
                         "Move or remove that folder, then try again",
                         "Show the error's details"}))
      << shown.dump();
  EXPECT_EQ(shown["han"], Json::array()) << shown.dump();
  EXPECT_NE(shown["fold"].get<std::string>().find("Is a directory (os error 21)"), std::string::npos) << shown.dump();
  // The focus stays in the dialog, on its save button.
  EXPECT_EQ(shown["focus"], "budget-save") << shown.dump();
  EXPECT_EQ(shown["focus_in_dialog"], true);
  screenshot(s, "save-failure-budget-900x600-en.png");
}

}  // namespace
}  // namespace tarnwick::testing
