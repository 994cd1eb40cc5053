#include "cost/budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/scratch.h"

namespace tarnwick::cost {
namespace {

using testing::read_text;
using testing::ScratchHome;

namespace fs = std::filesystem;

constexpr const char* k_default_file = R"({
  "dailyLimit": 1.0,
  "weeklyLimit": 5.0,
  "monthlyLimit": 20.0,
  "warningThreshold": 80,
  "criticalThreshold": 95,
  "enableAlerts": true,
  "autoOptimize": false,
  "preferredModels": {
    "primary": "gpt-4o",
    "fallback": "gpt-4o-mini",
    "costThreshold": 0.1
  }
})";

Json with_ignored(Json record, Json ignored) {
  record["ignored"] = std::move(ignored);
  return record;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Budget, RoundTripsThroughTheFile) {
  ScratchHome home;
  fs::create_directories(home.agent_home());
  // Nothing stored: the defaults, and no file made.
  EXPECT_EQ(load_budget(), with_ignored(budget_json(BudgetConfig{}), Json::array()));
  EXPECT_FALSE(fs::exists(budget_path()));

  EXPECT_TRUE(save_budget(BudgetConfig{}).has_value());
  EXPECT_EQ(read_text(budget_path()), k_default_file);

  Json given = budget_json(BudgetConfig{});
  given["dailyLimit"] = 5;  // an integer is stored as a float
  given["weeklyLimit"] = 12.345;
  given["criticalThreshold"] = 70;  // below the warning threshold: stored as it is
  given["preferredModels"]["primary"] = "claude-3.5-sonnet";
  given["extra"] = "dropped";
  auto config = BudgetConfig::decode_record(given);
  ASSERT_TRUE(config.has_value()) << config.error();
  ASSERT_TRUE(save_budget(*config).has_value());
  EXPECT_NE(read_text(budget_path()).find("\"dailyLimit\": 5.0,"), std::string::npos);
  given.erase("extra");
  given["dailyLimit"] = 5.0;
  EXPECT_EQ(load_budget(), with_ignored(given, Json::array()));
}

TEST(Budget, TheArgumentIsReadStrictly) {
  const Json good = budget_json(BudgetConfig{});
  const auto without = [&](const char* key) {
    Json j = good;
    j.erase(key);
    return j;
  };
  const auto set = [&](const char* key, Json value) {
    Json j = good;
    j[key] = std::move(value);
    return j;
  };
  struct Case {
    const char* what;
    Json value;
    std::string error;  // empty: accepted
  };
  Json nested = good;
  nested["preferredModels"].erase("fallback");
  const Case cases[] = {
      {"the record", good, ""},
      {"as an array of its values", Json::array({1, 5, 20, 80, 95, true, false, Json::array({"a", "b", 0.2})}), ""},
      {"a missing key", without("enableAlerts"), "missing field `enableAlerts`"},
      {"a missing nested key", nested, "missing field `fallback`"},
      {"a fraction of a threshold", set("warningThreshold", 80.5), "invalid type: floating point `80.5`, expected u8"},
      {"a whole float threshold", set("warningThreshold", 80.0), "invalid type: floating point `80.0`, expected u8"},
      {"a threshold above 255", set("criticalThreshold", 300), "invalid value: integer `300`, expected u8"},
      {"a negative threshold", set("criticalThreshold", -1), "invalid value: integer `-1`, expected u8"},
      {"a limit as text", set("dailyLimit", "1"), "invalid type: string \"1\", expected f64"},
      {"a switch as a number", set("autoOptimize", 0), "invalid type: integer `0`, expected a boolean"},
      {"an array too short", Json::array({1, 2}), "invalid length 2, expected struct BudgetConfig with 8 elements"},
      {"not a record", Json("x"), "invalid type: string \"x\", expected struct BudgetConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = BudgetConfig::decode_record(c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Budget, AStoredFileKeepsEveryValueItCan) {
  Json stored = budget_json(BudgetConfig{});
  stored["dailyLimit"] = 3.5;
  stored["preferredModels"]["fallback"] = "claude-3-haiku";
  const auto broken = [&](const std::function<void(Json&)>& change) {
    Json j = stored;
    change(j);
    return j.dump(2);
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {"a threshold of 300", broken([](Json& j) { j["warningThreshold"] = 300; }), {"warningThreshold"}},
      {"a threshold of 80.5", broken([](Json& j) { j["criticalThreshold"] = 80.5; }), {"criticalThreshold"}},
      {"no primary model", broken([](Json& j) { j["preferredModels"].erase("primary"); }), {"preferredModels.primary"}},
      {"a switch as text", broken([](Json& j) { j["enableAlerts"] = "yes"; }), {"enableAlerts"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StoredBudget read = read_budget_text(c.text);
    EXPECT_EQ(read.ignored, c.ignored);
    EXPECT_EQ(read.config.daily_limit, 3.5);  // the good values stay
    EXPECT_EQ(read.config.preferred_models.fallback, "claude-3-haiku");
  }
  // Nothing usable at all: every key is named.
  for (const char* text : {"", "{\"dailyLimit\": ", "\xEF\xBB\xBF{}", "[1]", "7"}) {
    SCOPED_TRACE(text);
    const StoredBudget read = read_budget_text(text);
    EXPECT_EQ(read.ignored.size(), 8u);
    EXPECT_EQ(budget_json(read.config), budget_json(BudgetConfig{}));
  }
}

TEST(Budget, ASaveFailsWithoutTheAgentHomeAndSurvivesACrash) {
  ScratchHome home;
  auto r = save_budget(BudgetConfig{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "写入配置失败: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home.agent_home()));

  fs::create_directories(home.agent_home());
  BudgetConfig mine;
  mine.monthly_limit = 42;
  ASSERT_TRUE(save_budget(mine).has_value());
  // The program dies with the new settings written but not yet in place.
  EXPECT_EXIT(
      {
        platform::ReplaceOptions die;
        die.before_rename = [] { std::_Exit(7); };
        static_cast<void>(save_budget(BudgetConfig{}, die));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(load_budget()["monthlyLimit"], 42.0);
  ASSERT_TRUE(save_budget(mine).has_value());  // and the dead writer's temporary goes
  // Our lock file lives in a folder of our own, not in OpenClaw's.
  EXPECT_EQ(names_in(home.agent_home()), (std::vector<std::string>{"budget.json"}));
  EXPECT_EQ(names_in(home.path() / ".tarnwick" / "locks").size(), 1U);
}

}  // namespace
}  // namespace tarnwick::cost
