// The cost page in the real window (shown after F1), over the transcripts of
// real agent runs and a few of our own: the totals and per-model figures of each
// range, the unpriced model marked, and the budget dialog kept open with the
// error when the settings cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/build_paths.h"
#include "support/scratch.h"
#include "util/text.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string reply(std::int64_t at_ms, const std::string& provider, const std::string& model, std::uint64_t input) {
  return Json({{"type", "message"},
               {"timestamp", *rfc3339_utc_from_ms(at_ms)},
               {"message",
                {{"role", "assistant"},
                 {"provider", provider},
                 {"model", model},
                 {"usage", {{"input", input}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}}}}}})
             .dump() +
         "\n";
}

// The real runs' session folder, dated today, beside replies of a priced model
// today, three days and twenty days ago, and of a model without a price.
void prepare(const fs::path& home) {
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  const std::string today = rfc3339_utc_from_ms(now_ms())->substr(0, 11);  // "YYYY-MM-DDT"
  for (const auto& entry :
       fs::directory_iterator(fs::path(TARNWICK_BUILD_SOURCE_DIR) / "tests/fixtures/chat_session")) {
    if (entry.path().extension() != ".jsonl") continue;
    write_text(sessions / entry.path().filename(), replace_all(read_text(entry.path()), "2026-12-16T", today));
  }
  const std::int64_t now = now_ms(), day = 86'400'000;
  write_text(sessions / "priced.jsonl", reply(now - 60'000, "openai", "gpt-4o", 2'000'000) +
                                            reply(now - 3 * day, "openai", "gpt-4o", 1'000'000) +
                                            reply(now - 20 * day, "openai", "gpt-4o", 4'000'000));
  write_text(sessions / "relay.jsonl", reply(now - 60'000, "relay", "mystery", 2000));
  write_text(home / ".openclaw/openclaw.json",
             R"({"models":{"providers":{"openai":{"models":[{"id":"gpt-4o","cost":{"input":2.5,"output":10}}]}}}})");
  // A folder where the settings file goes: every save fails.
  fs::create_directories(home / ".openclaw/budget.json");
}

// Waits until the element shows the text.
::testing::AssertionResult shows(WindowSession& s, const std::string& css, const std::string& text) {
  const std::string script = "const e = document.querySelector(" + Json(css).dump() +
                             "); return !!e && e.textContent === " + Json(text).dump();
  if (s.wait_for(script, 5s)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << css << " shows \"" << text_of(s, css) << "\", not \"" << text << "\"";
}

TEST(CostWindow, ShowsEachRangesFiguresAndKeepsAFailedBudgetSaveOpen) {
  WindowSession s("cost", {}, prepare);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  ASSERT_TRUE(show_debug_pages(s));
  ASSERT_NO_FATAL_FAILURE(let_the_setup_scan_end(s));
  ASSERT_TRUE(open_page(s, "cost").has_value());
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=chart-bars]')", 15s))
      << s.execute("return document.body.innerText").dump();

  // The week: today's and three days ago's 3 million tokens at 2.5, the real
  // runs' own 0.000282 and the unpriced model's 2,000 tokens.
  // The range's total stands under the month's projection.
  const std::string cost = "[data-testid=stat-cost] [data-testid=stat-note]";
  EXPECT_TRUE(shows(s, cost, "近一周花费 $7.50"));
  EXPECT_TRUE(shows(s, "[data-testid=stat-tokens] [data-testid=stat-value]", "3.00M"));
  EXPECT_TRUE(shows(s, "[data-testid=budget-use]", "87.5%"));  // the month's 17.50 of the default 20
  const Json models = s.execute(R"JS(
    return [...document.querySelectorAll('[data-testid=by-model-item]')].map(e => [e.dataset.name,
      e.querySelector('[data-testid=breakdown-cost]').textContent, !!e.querySelector('[data-testid=unpriced]')]);
  )JS");
  EXPECT_EQ(models, Json::parse(R"([["gpt-4o","$7.50",false],["stub-model","$0.00",false],["mystery","$0.00",true]])"));
  screenshot(s, "cost-page.png");
  s.execute("document.querySelector('[data-testid=by-model]').scrollIntoView({block: 'center', behavior: 'instant'})");
  screenshot(s, "cost-breakdown.png");
  s.execute("document.querySelector('[data-testid=range-day]').scrollIntoView({block: 'center', behavior: 'instant'})");

  click(s, "[data-testid=range-day]");
  EXPECT_TRUE(shows(s, cost, "近一日花费 $5.00"));
  EXPECT_TRUE(shows(s, "[data-testid=stat-tokens] [data-testid=stat-value]", "2.00M"));
  click(s, "[data-testid=range-month]");
  EXPECT_TRUE(shows(s, cost, "近一月花费 $17.50"));
  const int months = s.execute("return document.querySelectorAll('[data-testid=chart-bar]').length").get<int>();
  EXPECT_TRUE(months == 1 || months == 2) << months << " bars: thirty local days touch one or two months";

  click(s, "[data-testid=open-budget]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-dialog]')", 5s));
  click(s, "[data-testid=budget-save]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-error]')", 10s));
  EXPECT_NE(text_of(s, "[data-testid=budget-error]").find("写入配置失败"), std::string::npos);
  EXPECT_TRUE(s.execute("return !!document.querySelector('[data-testid=budget-dialog]')").get<bool>());
  s.execute("document.querySelector('[data-testid=budget-error]').scrollIntoView({block: 'end'})");
  screenshot(s, "cost-budget-failed.png");
}

}  // namespace
}  // namespace tarnwick::testing
