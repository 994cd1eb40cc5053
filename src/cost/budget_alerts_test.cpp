/*
 * Tests the alert rules on fixed spend, then through the commands, where spend comes from session
 * transcripts in a scratch agent home and acknowledgements are kept in budget.json. The command
 * test runs get_budget_config, save_budget_config, get_budget_alerts and acknowledge_budget_alert
 * in order, so each step sees what the one before it stored. The last test checks the provider
 * price grid read from openclaw.json.
 */
#include "cost/budget_alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/invoke.h"
#include "support/scratch.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

using testing::read_text;
using testing::write_text;

// Flattens the alerts to their ids in answer order and marks acknowledged ones "(ack)", so one
// vector comparison checks which alerts exist, their order and their acknowledgement.
std::vector<std::string> ids(const Json& alerts) {
  std::vector<std::string> out;
  for (const auto& a : alerts) out.push_back(a["id"].get<std::string>() + (a["acknowledged"] == true ? "(ack)" : ""));
  return out;
}

TEST(BudgetAlerts, EachLimitAtItsThresholds) {
  BudgetConfig budget;  // 1 a day, 5 a week, 20 a month; 80 % and 95 %
  struct Case {
    const char* what;
    PeriodSpend spend;
    std::vector<std::string> acknowledged;
    std::vector<std::string> want;
  };
  // Use is spend over limit in percent: 27.23 of 20 is 136.15, which is critical; 4.0 of a weekly
  // 5 is exactly 80, a warning; in "critical first" the week's 4.9 of 5 (98 %) sorts before the
  // day's 85 % warning, although the day is checked first; 19.5 of 20 is 97.5 %, and its id
  // monthly-critical does not match the stored monthly-warning.
  const Case cases[] = {
      {"nothing reached", {0.5, 0.5, 0.5}, {}, {}},
      {"a month over its limit", {0, 0, 27.23}, {}, {"monthly-critical"}},
      {"warning, not yet critical", {0, 4.0, 4.0}, {}, {"weekly-warning"}},
      {"exactly at the warning threshold", {0.8, 0.8, 0.8}, {}, {"daily-warning"}},
      {"critical first", {0.85, 4.9, 4.9}, {}, {"weekly-critical", "daily-warning"}},
      {"acknowledged stays listed as such", {0, 0, 17}, {"monthly-warning"}, {"monthly-warning(ack)"}},
      // The next threshold raises a new alert the acknowledgement does not cover.
      {"the next threshold", {0, 0, 19.5}, {"monthly-warning"}, {"monthly-critical"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(budget_alerts(budget, c.spend, c.acknowledged, "now")), c.want);
  }
  const Json month = budget_alerts(budget, {0, 0, 27.23}, {}, "now")[0];
  EXPECT_EQ(month["type"], "critical");
  EXPECT_EQ(month["period"], "monthly");
  EXPECT_EQ(month["threshold"], 95);
  EXPECT_NEAR(month["currentUsage"].get<double>(), 136.15, 1e-9);
  EXPECT_EQ(month["limit"], 20.0);
  EXPECT_EQ(month["message"], "本月花费 $27.23，已达预算 $20.00 的 136.2%");

  // Small amounts keep the digits that tell them apart.
  struct Amounts {
    double limit, spend;
    const char* message;
  };
  // Decimals grow from two until both amounts read nonzero and differ. Against 0.001, a spend of
  // 0.018825 shows 0.02 against 0.00 at two places, so three are used. 0.0104 against 0.01 still
  // reads equal at three places, so four are used. Equal amounts stay at two, and 0.000003 against
  // 0.000002 needs six.
  const Amounts small[] = {
      {0.001, 0.018825, "今日花费 $0.019，已达预算 $0.001 的 1882.5%"},
      {0.01, 0.0104, "今日花费 $0.0104，已达预算 $0.0100 的 104.0%"},
      {0.5, 0.5, "今日花费 $0.50，已达预算 $0.50 的 100.0%"},
      {0.000002, 0.000003, "今日花费 $0.000003，已达预算 $0.000002 的 150.0%"},
  };
  for (const Amounts& a : small) {
    SCOPED_TRACE(a.message);
    BudgetConfig tiny;
    tiny.daily_limit = a.limit;
    const Json alerts = budget_alerts(tiny, {a.spend, 0, 0}, {}, "now");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["message"], a.message);
  }

  budget.enable_alerts = false;
  EXPECT_TRUE(budget_alerts(budget, {9, 9, 99}, {}, "now").empty());
  budget.enable_alerts = true;
  // A limit of 0 skips its period before any division, so a spend of 99 raises nothing.
  budget.monthly_limit = 0;  // no limit set: no alert
  EXPECT_TRUE(budget_alerts(budget, {0, 0, 99}, {}, "now").empty());
}

// A transcript whose one message the agent priced at `cost`, an hour ago.
std::string priced_message(double cost) {
  // An hour back, so the message counts in the day's, week's and month's spend.
  const auto at = std::chrono::system_clock::now() - std::chrono::hours(1);
  return Json({{"type", "message"},
               {"timestamp", rfc3339_utc(at)},
               {"message",
                {{"role", "assistant"},
                 {"provider", "relay"},
                 {"model", "m1"},
                 {"usage", {{"input", 1000}, {"output", 1000}, {"cost", {{"total", cost}}}}}}}})
             .dump() +
         "\n";
}

TEST(BudgetAlerts, AcknowledgedWithTheBudgetRecordUntilTheNextThreshold) {
  testing::ScratchHome home;
  testing::AppDispatcher app;
  const auto sessions = home.agent_home() / "agents/main/sessions";
  write_text(sessions / "a.jsonl", priced_message(17.0));
  Json budget = *app("get_budget_config");
  budget.erase("ignored");
  // With day and week limits of 100, a spend of 17 is only 17 % of each, so only the month's 85 %
  // of 20 raises an alert.
  budget["dailyLimit"] = 100.0;
  budget["weeklyLimit"] = 100.0;
  ASSERT_TRUE(app("save_budget_config", {{"config", budget}}).has_value());

  dispatch::CommandReply alerts = app("get_budget_alerts");
  ASSERT_TRUE(alerts) << alerts.error();
  EXPECT_EQ(ids(*alerts), std::vector<std::string>{"monthly-warning"});

  ASSERT_TRUE(app("acknowledge_budget_alert", {{"alertId", "monthly-warning"}}).has_value());
  EXPECT_EQ(ids(*app("get_budget_alerts")), std::vector<std::string>{"monthly-warning(ack)"});
  const Json stored = Json::parse(read_text(home.agent_home() / "budget.json"));
  EXPECT_EQ(stored["acknowledgedAlerts"], Json::array({"monthly-warning"}));
  EXPECT_EQ(stored["dailyLimit"], 100.0);  // the settings stay as saved
  EXPECT_FALSE(app("acknowledge_budget_alert", {{"alertId", "daily-critical"}}).has_value());

  // More spend crosses the critical threshold: a new alert shows.
  write_text(sessions / "b.jsonl", priced_message(3.0));
  // 17 plus 3 makes 20 of 20, which is 100 %, so the month's alert turns critical under a new id
  // that the old acknowledgement does not cover.
  EXPECT_EQ(ids(*app("get_budget_alerts")), std::vector<std::string>{"monthly-critical"});
  // The spent acknowledgement is dropped, so a later warning is told again.
  EXPECT_EQ(Json::parse(read_text(home.agent_home() / "budget.json"))["acknowledgedAlerts"], Json::array());
}

TEST(BudgetAlerts, ThePriceGridAnswersTheConfiguredPrices) {
  testing::ScratchHome home;
  testing::AppDispatcher app;
  write_text(home.agent_home() / "openclaw.json", R"({"models": {"providers": {
      "relay": {"baseUrl": "http://127.0.0.1:9", "models": [
        {"id": "m1", "name": "M1", "contextWindow": 200000, "cost": {"input": 3, "output": 15}},
        {"id": "free", "name": "no price"}]},
      "empty": {"models": []}}}})");
  // Only the priced model of a provider is answered: the model without a cost and the provider
  // with no models are left out, and the context window comes back as a float.
  const dispatch::CommandReply costs = app("get_provider_costs");
  ASSERT_TRUE(costs) << costs.error();
  EXPECT_EQ(*costs, Json::parse(R"([{"provider": "relay", "models": {
      "m1": {"inputCostPer1M": 3.0, "outputCostPer1M": 15.0, "contextWindow": 200000.0}}}])"));
}

}  // namespace
}  // namespace tarnwick::cost
