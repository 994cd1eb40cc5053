// The cost page's budget figure says whose budget it measures: at the day's
// range, beside a day that may be past its own limit, the figure is the
// month's, and its label says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

TEST(CostStates, AtTheDaysRangeTheBudgetFigureSaysItIsTheMonths) {
  WindowSession s("cost-states", {}, spend_past_the_budget);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(show_debug_pages(s));
  ASSERT_TRUE(open_page(s, "cost", 30s));
  click(s, "[data-testid=range-day]");
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=range-day]').ariaSelected === 'true' && "
                 "document.querySelector('[data-testid=budget-use]').textContent === '125.0%'",
                 20s))
      << page_report(s);
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=budget-use]').parentElement.innerText"
                      ".replace(/\\s+/g, ' ').trim()"),
            "预算使用进度（本月） 125.0%");
  screenshot(s, "cost-states-day.png");
  choose_language(s, "en-US");
  EXPECT_TRUE(s.wait_for(
      "return document.querySelector('[data-testid=budget-use-label]')?.textContent === 'Budget Used (this month)'"));
  choose_language(s, "zh-CN");
}

}  // namespace
}  // namespace tarnwick::testing
