// What the dialogs and the cost page's figures show a user in the real window:
// the help sentences inside the dialogs' labels read as written, not in the
// capitals of a field's name; confirming a provider under a name already
// stored brings the question into view and keeps the focus in it; the cost
// page's four figures stand in one row or two by two at every width, and a
// handful of tokens reads as its count rather than as "0.00M"; the dashboard
// of an installed OpenClaw, its metric labels included, reads in both themes,
// and its metric tiles fill their rows; so does the skill store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "support/scratch.h"
#include "support/skill_registry.h"
#include "support/standin_tools.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/text_contrast.h"
#include "window/themed_windows.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A provider already stored under the preset's name, and 236 tokens spent
// a minute ago.
void prepare_home(const fs::path& home) {
  write_text(home / ".openclaw/openclaw.json", R"({"models":{"providers":{
      "openai":{"baseUrl":"https://api.openai.com/v1","models":[
        {"id":"gpt-4o","contextWindow":128000,"cost":{"input":2.5,"output":10}}]}}}})");
  Json spent{{"type", "message"},
             {"timestamp", *rfc3339_utc_from_ms(now_ms() - 60000)},
             {"message",
              {{"role", "assistant"},
               {"provider", "openai"},
               {"model", "gpt-4o"},
               {"usage", {{"input", 200}, {"output", 36}, {"cacheRead", 0}, {"cacheWrite", 0}}}}}};
  write_text(home / ".openclaw/agents/main/sessions/spend.jsonl", spent.dump() + "\n");
}

// Texts inside the open dialog's labels that are drawn in capitals although
// they are sentences (four words or more): a field's name may be in capitals,
// its help may not.
constexpr const char* k_sentences_in_capitals = R"JS(
  const faults = [];
  for (const label of document.querySelectorAll('[role=dialog] label')) {
    const walker = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const text = n.textContent.trim();
      if (text.split(/\s+/).length < 4 || !n.parentElement.getClientRects().length) continue;
      if (getComputedStyle(n.parentElement).textTransform === 'uppercase') faults.push(text);
    }
  }
  return faults;
)JS";

// Whether the field names of the open dialog's labels are still drawn in capitals.
constexpr const char* k_names_in_capitals = R"JS(
  const names = [...document.querySelectorAll('[role=dialog] label')].filter((l) => l.firstChild?.nodeType === Node.TEXT_NODE);
  return names.length > 0 && names.every((l) => getComputedStyle(l).textTransform === 'uppercase');
)JS";

constexpr char k_name[] = "dialogs-figures";
class DialogsAndFigures : public SharedWindow<k_name, prepare_home> {};

// In English, where capitals show, the provider, task and budget dialogs: the
// fields' names in capitals, their help sentences as written.
TEST_F(DialogsAndFigures, HelpSentencesInTheDialogsReadAsWritten) {
  // The open dialog: its help sentences as written, its fields' names in
  // capitals; then its picture, and Escape closes it.
  const auto reads_as_written = [](const std::string& picture) {
    EXPECT_EQ(s->execute(k_sentences_in_capitals), Json::array());
    EXPECT_EQ(s->execute(k_names_in_capitals), true);
    screenshot(*s, picture);
    close_with_escape(*s);
  };
  choose_language(*s, "en-US");
  WindowSize size(*s, 1440, 900);
  ASSERT_TRUE(size.reached);

  ASSERT_TRUE(open_page(*s, "ai", 30s));
  click(*s, "[data-testid=add-provider]");
  click(*s, "[role=dialog] [data-preset=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=baseUrl]')", 5s));
  // The address changed from the preset's adds the note that suggests a name.
  type_into(*s, "[role=dialog] input[name=baseUrl]", "/changed");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-url-note]')", 5s));
  reads_as_written("dialogs-provider-help-en.png");

  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  click(*s, "[data-testid=task-create]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=name]')", 5s));
  reads_as_written("dialogs-task-help-en.png");

  ASSERT_TRUE(open_page(*s, "cost", 30s));
  click(*s, "[data-testid=open-budget]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] [data-testid=budget-dailyLimit]')", 10s));
  reads_as_written("dialogs-budget-help-en.png");
  choose_language(*s, "zh-CN");
}

// At 900 x 600 a new provider under the stored name "openai": Enter on the
// confirm button asks what to do in view, with the focus on its first choice.
TEST_F(DialogsAndFigures, ConfirmingATakenNameBringsTheQuestionIntoViewWithTheFocus) {
  WindowSize size(*s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  click(*s, "[data-testid=add-provider]");
  click(*s, "[role=dialog] [data-preset=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-save]:not(:disabled)')", 5s));
  type_into(*s, "[data-testid=provider-save]", "\xEE\x80\x87");  // Enter on the focused button
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-conflict]')", 5s)) << page_report(*s);
  const std::string in_view = R"JS(
    const box = document.querySelector('[data-testid=provider-conflict]').getBoundingClientRect();
    let area = document.querySelector('[data-testid=provider-conflict]').parentElement;
    while (getComputedStyle(area).overflowY !== 'auto') area = area.parentElement;
    const view = area.getBoundingClientRect();
    return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
  )JS";
  EXPECT_TRUE(s->wait_for(in_view, 3s));
  EXPECT_EQ(s->execute("return document.activeElement?.dataset.testid ?? document.activeElement?.tagName"),
            "provider-use-free-name");
  screenshot(*s, "dialogs-provider-conflict-900x600.png");
  close_with_escape(*s);
}

// The four figures at widths from the smallest window up: every row as full
// as the first (one row of four, or two of two); the 236 tokens spent read "236".
TEST_F(DialogsAndFigures, TheCostFiguresStandInFullRowsAndASmallCountReadsAsItIs) {
  const std::string rows = R"JS(
    const tops = {};
    for (const card of document.querySelectorAll('[data-testid^=stat-]')) {
      if (!card.matches('[data-testid=stat-cost], [data-testid=stat-tokens], [data-testid=stat-savings], [data-testid=stat-average]')) continue;
      const top = Math.round(card.getBoundingClientRect().top);
      tops[top] = (tops[top] ?? 0) + 1;
    }
    return Object.keys(tops).sort((a, b) => a - b).map((t) => tops[t]);
  )JS";
  for (const auto& [width, height] :
       {std::pair{900, 600}, std::pair{1024, 768}, std::pair{1100, 700}, std::pair{1200, 800}, std::pair{1440, 900}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    WindowSize size(*s, width, height);
    ASSERT_TRUE(size.reached);
    ASSERT_TRUE(open_page(*s, "cost", 30s));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=stat-tokens]')", 20s)) << page_report(*s);
    EXPECT_TRUE(
        s->wait_for("return document.querySelector('[data-testid=stat-tokens]').textContent.includes('236')", 10s))
        << s->execute("return document.querySelector('[data-testid=stat-tokens]').textContent").dump();
    const Json counts = s->execute(rows);
    ASSERT_FALSE(counts.empty());
    for (const auto& count : counts) EXPECT_EQ(count, counts[0]) << counts.dump();
    if (width == 900) screenshot(*s, "cost-figures-900x600.png");
  }
}

// The dashboard once OpenClaw is found (a stand-in that tells its version,
// beside the real Node.js), in both themes: the service card's metric labels
// and units, the quick actions and the console read against their fills, and
// the metric tiles fill every row they stand in.
class DashboardReading : public ::testing::TestWithParam<Theme> {};

TEST_P(DashboardReading, TheMetricLabelsReadAndTheirTilesFillTheirRows) {
  TARNWICK_REQUIRE_PEERS(peers);
  StandinTools tools;
  tools.add("openclaw", "case \"$1\" in\n  --version) echo \"OpenClaw 2026.3.13 (stand-in)\" ;;\n  *) exit 0 ;;\nesac");
  tools.add("npm", "case \"$1\" in\n  view) echo '\"2026.3.13\"' ;;\n  *) exit 0 ;;\nesac");
  std::vector<std::string> env = GetParam().env;
  env.push_back("PATH=" + tools.bin().string() + ":" + peers.node_bin_dir.string() + ":/usr/bin:/bin");
  WindowSession s(std::string("dashboard-reading-") + GetParam().name, env);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  WindowSize size(s, 1440, 900);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(
      s.wait_for("return !!document.querySelector('[data-testid=tile-port]') && "
                 "!document.querySelector('[data-testid=action-checking]')",
                 30s))
      << page_report(s);
  EXPECT_TRUE(s.wait_for(contrast_met(), 5s, Json::array({"body"}))) << s.execute(k_contrast, {"body"}).dump(1);
  screenshot(s, std::string("dashboard-reading-") + GetParam().name + ".png");
  // At every width the tiles' rows are full: each spans the width of the
  // tiles' grid, none ends with a tile alone or short.
  const std::string rows = R"JS(
    const tiles = [...document.querySelectorAll('[data-testid=tile-port], [data-testid=tile-pid], [data-testid=tile-cpu], ' +
                                               '[data-testid=tile-memory], [data-testid=tile-uptime]')];
    const grid = tiles[0].parentElement.getBoundingClientRect();
    const rows = {};
    for (const tile of tiles) {
      const r = tile.getBoundingClientRect();
      const row = (rows[Math.round(r.top)] ??= { left: r.left, right: r.right, tiles: 0 });
      row.left = Math.min(row.left, r.left); row.right = Math.max(row.right, r.right); ++row.tiles;
    }
    return Object.values(rows).map((row) => ({ tiles: row.tiles, short: Math.round(grid.width - (row.right - row.left)) }));
  )JS";
  for (const auto& [width, height] : {std::pair{900, 600}, std::pair{1100, 700}, std::pair{1440, 900}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    WindowSize at(s, width, height);
    ASSERT_TRUE(at.reached);
    const Json shown = s.execute(rows);
    for (const auto& row : shown) EXPECT_LE(row["short"].get<int>(), 1) << shown.dump();
    screenshot(s, std::string("dashboard-reading-") + GetParam().name + "-" + std::to_string(width) + "x" +
                      std::to_string(height) + ".png");
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, DashboardReading, ::testing::Values(k_light, k_dark), theme_name);

// The skill store listing a stand-in registry's skills (the real clawhub
// against a registry of ours on 127.0.0.1), in both themes: its cards, their
// versions and the link to the registry's site read against their fills.
class StoreReading : public ::testing::TestWithParam<Theme> {};

TEST_P(StoreReading, TheStoresCardsAndItsLinkRead) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  SkillRegistry registry;
  std::vector<std::string> env = GetParam().env;
  env.push_back("CLAWHUB_REGISTRY=" + registry.base_url());
  env.push_back("CLAWHUB_DISABLE_TELEMETRY=1");
  WindowSession s(std::string("store-reading-") + GetParam().name, env, [&](const fs::path& home) {
    const fs::path bin = home / ".local" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(peers.node_bin_dir / "node", bin / "node");
    link_clawhub(home, clawhub);
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  WindowSize size(s, 1440, 900);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(open_page(s, "skills", 30s));
  click(s, "[data-testid=skills-open-store]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=store-card-note-taker]')", 60s))
      << page_report(s);
  EXPECT_TRUE(s.wait_for(contrast_met(), 5s, Json::array({"[role=dialog]"})))
      << s.execute(k_contrast, {"[role=dialog]"}).dump(1);
  screenshot(s, std::string("store-reading-") + GetParam().name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Themes, StoreReading, ::testing::Values(k_light, k_dark), theme_name);

}  // namespace
}  // namespace tarnwick::testing
