/*
 * Checks the cost export end to end: the CSV and JSON renderings of fixed figures, with quoting,
 * the formula guard and day dates across a month end, then the get_cost_summary command writing
 * CSV and JSON files from a transcript in a scratch home and failing on a path it cannot write.
 */
#include "cost/cost_export.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/invoke.h"
#include "support/scratch.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

// The first model's name starts with = and holds quotes, and its provider holds a comma, so one
// row exercises both the apostrophe guard and quoting.
const Json k_summary = {{"period", "week"},
                        {"startDate", "2026-12-09T08:00:00+00:00"},
                        {"endDate", "2026-12-16T08:00:00+00:00"},
                        {"totalCost", 1.5},
                        {"totalTokens", 3000},
                        {"sessionCount", 2},
                        {"averageCostPerSession", 0.75},
                        {"topModels",
                         {{{"model", "=HYPERLINK(\"x\")"}, {"provider", "relay, one"}, {"tokens", 2000}, {"cost", 1.0}},
                          {{"model", "m2"}, {"provider", "openai"}, {"tokens", 1000}, {"cost", 0.5}}}}};

TEST(CostExport, TablesForASpreadsheetThatRunNothing) {
  // Three days ending 2026-03-01 cross the end of February in a common year, so they are dated
  // 02-27, 02-28 and 03-01.
  const CostExport figures{k_summary, Json::array({0.5, 0.0, 1.0}), "2026-03-01"};
  EXPECT_EQ(cost_export_csv(figures),
            "period,startDate,endDate,totalCost,totalTokens,sessionCount,averageCostPerSession\r\n"
            "week,2026-12-09T08:00:00+00:00,2026-12-16T08:00:00+00:00,1.5,3000,2,0.75\r\n"
            "\r\n"
            "provider,model,tokens,cost\r\n"
            "\"relay, one\",\"'=HYPERLINK(\"\"x\"\")\",2000,1.0\r\n"
            "openai,m2,1000,0.5\r\n"
            "\r\n"
            "date,cost\r\n"
            "2026-02-27,0.5\r\n"
            "2026-02-28,0.0\r\n"
            "2026-03-01,1.0\r\n");
  const Json json = Json::parse(cost_export_json(figures));
  EXPECT_EQ(json["summary"]["totalCost"], 1.5);
  EXPECT_EQ(json["models"][0]["model"], "=HYPERLINK(\"x\")");  // JSON needs no guard
  EXPECT_EQ(json["daily"], Json::parse(R"([{"date":"2026-02-27","cost":0.5},{"date":"2026-02-28","cost":0.0},
                                            {"date":"2026-03-01","cost":1.0}])"));
  // 2028 is a leap year, so the day before March 1 is February 29.
  EXPECT_EQ(day_before("2028-03-01", 1), "2028-02-29");
}

TEST(CostExport, TheSummaryCommandWritesTheChosenFile) {
  testing::ScratchHome home;
  testing::AppDispatcher app;
  const auto at = std::chrono::system_clock::now() - std::chrono::hours(1);
  // One message an hour old falls inside the week; its 1000 input and 500 output tokens show in
  // the CSV as 1500.
  testing::write_text(home.agent_home() / "agents/main/sessions/a.jsonl",
                      Json({{"type", "message"},
                            {"timestamp", rfc3339_utc(at)},
                            {"message",
                             {{"provider", "relay"},
                              {"model", "m1"},
                              {"usage", {{"input", 1000}, {"output", 500}, {"cost", {{"total", 0.25}}}}}}}})
                              .dump() +
                          "\n");
  const auto csv = home.path() / "out/cost.csv";
  const dispatch::CommandReply r = app("get_cost_summary", {{"period", "week"}, {"exportPath", csv.string()}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["exportedTo"], csv.string());
  EXPECT_EQ((*r)["totalCost"], 0.25);
  const std::string text = testing::read_text(csv);
  EXPECT_NE(text.find("relay,m1,1500,0.25"), std::string::npos) << text;
  // Summary header and row, a blank line, the model header and one model, a blank line, the day
  // header, then one row per day of the week: fourteen line ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 1 + 2 + 1 + 1 + 7);  // seven days

  const auto json = home.path() / "out/cost.json";
  ASSERT_TRUE(app("get_cost_summary", {{"period", "day"}, {"exportPath", json.string()}, {"exportFormat", "json"}}));
  // Period "day" gives a one-day series, so there is one daily row.
  EXPECT_EQ(Json::parse(testing::read_text(json))["daily"].size(), 1u);

  // A place that cannot be written: the error, nothing half written.
  const dispatch::CommandReply refused =
      app("get_cost_summary", {{"period", "week"}, {"exportPath", (home.path() / "out").string()}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("导出成本报告失败: ")) << refused.error();
}

}  // namespace
}  // namespace tarnwick::cost
