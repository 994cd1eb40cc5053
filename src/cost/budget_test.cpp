/*
 * Tests budget.json through the functions and the commands: the defaults when nothing is stored,
 * the exact text a save writes, strict decoding of the command argument against lenient reading of
 * a stored file, and how the file is kept safe. Each test runs in its own scratch home, and
 * several check the agent home's listing afterwards, so a leftover temporary, lock or backup file
 * fails them. A save that meets a file it cannot read as a record keeps that file aside instead of
 * overwriting it, and an acknowledgement refuses to proceed.
 */
#include "cost/budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::cost {
namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

namespace fs = std::filesystem;

// The defaults as a save writes them: two-space indentation, limits with a decimal point even when
// whole, thresholds as integers, and no line break after the closing brace.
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

// load_budget answers the record with an ignored list beside it; this builds that shape for
// comparison.
Json with_ignored(Json record, Json ignored) {
  record["ignored"] = std::move(ignored);
  return record;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorted because directory order is unspecified and the listings are compared as whole vectors.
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
  // The stored record has no extra member, and its daily limit reads back as the float 5.0.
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
  // The array form gives the values in declaration order, with preferredModels itself an array of
  // primary, fallback and costThreshold. A threshold must be an integer from 0 to 255, so 80.0 is
  // refused just like 80.5, and an array must hold all 8 values.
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
  // Unlike the argument, a stored file is read value by value. Each bad or missing key falls back
  // to its default and is named in ignored, while the good dailyLimit and fallback in the same
  // text are kept.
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
  // Without the agent home, the save fails with the OS error text and does not create the folder.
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
  // The death test's child process exited inside before_rename, so the file it was replacing still
  // holds the limit of 42.
  EXPECT_EQ(load_budget()["monthlyLimit"], 42.0);
  ASSERT_TRUE(save_budget(mine).has_value());  // and the dead writer's temporary goes
  // Our lock file lives in a folder of our own, not in OpenClaw's.
  EXPECT_EQ(names_in(home.agent_home()), (std::vector<std::string>{"budget.json"}));
  // Exactly one lock file remains after the saves, under .tarnwick/locks in the scratch home.
  EXPECT_EQ(names_in(home.path() / ".tarnwick" / "locks").size(), 1U);
}

// The user's own settings, as a save writes them.
std::string users_record() {
  // Its three limits differ from the defaults, so a file replaced by the defaults would show. Its
  // dump(2) text is what a save of this record writes, and the tests compare that text byte for
  // byte.
  Json record = budget_json(BudgetConfig{});
  record["dailyLimit"] = 5.0;
  record["weeklyLimit"] = 20.0;
  record["monthlyLimit"] = 60.0;
  return record.dump(2);
}

// A budget.json that cannot be read as a record is never replaced by the
// defaults: an acknowledgement refuses and leaves it, a save keeps it beside
// the new file and names it.
TEST(Budget, AFileThatCannotBeReadIsKeptWhole) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::string mine = users_record();
  // Each case makes budget.json unreadable as a record in a different way: a bad byte even in a
  // member nothing reads, a truncated record, bytes that are not JSON, the record padded with zero
  // bytes up to 200 MB, a FIFO, and JSON that is only a number.
  const Case cases[] = {
      {"a byte that is not UTF-8 in a member nothing reads",
       [&](const fs::path& p) { write_text(p, mine.substr(0, mine.size() - 1) + ",\n  \"note\": \"caf\xE9\"\n}"); }},
      {"cut short", [&](const fs::path& p) { write_text(p, mine.substr(0, mine.size() / 2)); }},
      {"binary",
       [](const fs::path& p) {
         write_text(p, std::string("\x7F"
                                   "ELF\x02\x01\x01\0\0\xFE\xFF",
                                   11));
       }},
      {"200 MB",
       [&](const fs::path& p) {
         write_text(p, mine);
         fs::resize_file(p, 200ull << 20);
       }},
      {"not a regular file", [](const fs::path& p) { testing::make_fifo(p); }},
      {"no record at all", [](const fs::path& p) { write_text(p, "7"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchHome home;
    testing::AppDispatcher app;
    const fs::path file = home.agent_home() / "budget.json";
    fs::create_directories(home.agent_home());
    c.make(file);
    // symlink_status does not follow the path, and only a regular file has a size and a text to
    // compare; of that text, only the first 4096 bytes are compared.
    const auto kind = fs::symlink_status(file).type();
    const auto size = kind == fs::file_type::regular ? fs::file_size(file) : 0;
    const std::string head = kind == fs::file_type::regular ? read_text(file).substr(0, 4096) : "";
    const auto unchanged = [&](const fs::path& p) {
      EXPECT_EQ(fs::symlink_status(p).type(), kind);
      if (kind == fs::file_type::regular) {
        EXPECT_EQ(fs::file_size(p), size);
        EXPECT_EQ(read_text(p).substr(0, 4096), head);
      }
    };

    // The unreadable file is checked before any alert is looked up, so the acknowledgement fails
    // with the refusal text and writes nothing.
    const dispatch::CommandReply acknowledged = app("acknowledge_budget_alert", {{"alertId", "monthly-warning"}});
    ASSERT_FALSE(acknowledged.has_value());
    EXPECT_TRUE(acknowledged.error().starts_with("确认告警失败: budget.json 无法读取，未作修改: "))
        << acknowledged.error();
    unchanged(file);

    // The save itself succeeds. The old file is kept in the agent home under a budget.json.*.bak
    // name, unchanged in type, size and head, and the answer is an object that names it.
    const dispatch::CommandReply saved = app("save_budget_config", {{"config", Json::parse(mine)}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_TRUE(saved->is_object()) << saved->dump();
    const fs::path backup = (*saved)["backup"].get<std::string>();
    EXPECT_EQ(backup.parent_path(), home.agent_home());
    EXPECT_TRUE(backup.filename().string().starts_with("budget.json.")) << backup;
    EXPECT_EQ(backup.extension(), ".bak");
    unchanged(backup);
    EXPECT_EQ(read_text(file), mine);
    // Read as a record again, a save has nothing to keep aside.
    EXPECT_EQ(app("save_budget_config", {{"config", Json::parse(mine)}}), dispatch::CommandReply(Json(nullptr)));
  }
}

// A folder where budget.json belongs is no file to keep aside: the save fails
// in words and the folder stays where it is, with what it holds.
TEST(Budget, AFolderWhereTheFileBelongsIsLeftAndTheSaveFails) {
  ScratchHome home;
  testing::AppDispatcher app;
  const fs::path folder = home.agent_home() / "budget.json";
  fs::create_directories(folder);
  write_text(folder / "inside", "mine");
  // A folder at the file's path is neither read nor kept aside. The save fails with the OS error
  // for a directory, the folder and the file inside it stay, and no backup or temporary file is
  // left.
  const dispatch::CommandReply saved = app("save_budget_config", {{"config", Json::parse(users_record())}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "写入配置失败: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(read_text(folder / "inside"), "mine");
  EXPECT_EQ(names_in(home.agent_home()), std::vector<std::string>{"budget.json"});
}

// A save changes the settings only: the acknowledged alerts and members of
// others stay, in their place.
TEST(Budget, ASaveKeepsTheMembersItDoesNotHold) {
  ScratchHome home;
  testing::AppDispatcher app;
  const fs::path file = home.agent_home() / "budget.json";
  Json stored = Json::parse(users_record());
  stored["acknowledgedAlerts"] = Json::array({"monthly-warning"});
  stored["note"] = "mine";
  write_text(file, stored.dump(2));
  Json config = Json::parse(users_record());
  // Saving the record already stored answers null, so no backup is made, and the text stays byte
  // for byte the same, acknowledgedAlerts and note included.
  ASSERT_EQ(app("save_budget_config", {{"config", config}}), dispatch::CommandReply(Json(nullptr)));
  EXPECT_EQ(read_text(file), stored.dump(2));
  config["dailyLimit"] = 7.5;
  // A changed limit rewrites only that value. The other members stay in place, since the whole
  // text is compared with the dump of the edited document.
  ASSERT_TRUE(app("save_budget_config", {{"config", config}}).has_value());
  stored["dailyLimit"] = 7.5;
  EXPECT_EQ(read_text(file), stored.dump(2));
  EXPECT_EQ(names_in(home.agent_home()), std::vector<std::string>{"budget.json"});
}

// A limit is a number of money from 0 (none) up: a negative one or one beyond
// any budget is refused and nothing is written.
TEST(Budget, ALimitOutOfRangeIsRefused) {
  ScratchHome home;
  testing::AppDispatcher app;
  fs::create_directories(home.agent_home());
  struct Case {
    const char* key;
    double value;
    std::string error;  // empty: saved
  };
  // The bounds are inclusive: 0 and 1e9 are saved, while -0.01 and 1e308 are refused with the
  // received value in the message.
  const Case cases[] = {
      {"dailyLimit", -1, "保存预算配置失败: dailyLimit 必须是 0 到 1000000000.0 之间的数，收到 -1.0"},
      {"monthlyLimit", 1e308, "保存预算配置失败: monthlyLimit 必须是 0 到 1000000000.0 之间的数，收到 1e+308"},
      {"weeklyLimit", -0.01, "保存预算配置失败: weeklyLimit 必须是 0 到 1000000000.0 之间的数，收到 -0.01"},
      {"weeklyLimit", 0, ""},
      {"monthlyLimit", 1e9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
    // Removed before each case, so a refused save can be seen to write no file.
    fs::remove(home.agent_home() / "budget.json");
    Json config = budget_json(BudgetConfig{});
    config[c.key] = c.value;
    const dispatch::CommandReply r = app("save_budget_config", {{"config", config}});
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_FALSE(fs::exists(home.agent_home() / "budget.json"));
    }
  }
}

}  // namespace
}  // namespace tarnwick::cost
