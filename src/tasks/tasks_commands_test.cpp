// The task commands that need no gateway, through the dispatcher, on a scratch home.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/invoke.h"
#include "support/openclaw_jobs.h"
#include "support/scratch.h"
#include "tasks/task_transfer.h"

namespace tarnwick {
namespace {

using testing::read_text;
using testing::write_text;

class TaskCommands : public ::testing::Test {
 protected:
  Json ok(std::string name, Json args = Json::object()) {
    const Reply r = m_invoke(name, std::move(args));
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error());
    return r.value_or(Json(nullptr));
  }
  std::filesystem::path cron() const { return m_home.agent_home() / "cron"; }

  testing::ScratchHome m_home;
  testing::AppDispatcher m_invoke;
};

TEST_F(TaskCommands, TheScheduleCheckAnswersNextRunsOrWhatIsWrong) {
  const Json valid = ok("validate_cron_expression", {{"expression", " 0 9 * * 1-5 "}});
  EXPECT_EQ(valid["valid"], true) << valid.dump();
  EXPECT_EQ(valid["kind"], "cron");
  ASSERT_EQ(valid["nextRuns"].size(), 5u) << valid.dump();
  EXPECT_LT(valid["nextRuns"][0].get<std::string>(), valid["nextRuns"][1].get<std::string>());
  EXPECT_TRUE(valid["zone"].is_string());

  EXPECT_EQ(ok("validate_cron_expression", {{"expression", "every 10m"}})["kind"], "every");
  EXPECT_EQ(ok("validate_cron_expression", {{"expression", "at +1h"}})["nextRuns"].size(), 1u);

  struct Case {
    const char* expression;
    const char* code;
    const char* field;
  };
  for (const Case& c : {Case{"0 25 * * *", "field", "hour"}, {"every day", "duration", ""}, {"", "empty", ""},
                        {"1 2 3", "field_count", ""}, {"0 0 30 2 *", "no_next", ""}}) {
    const Json bad = ok("validate_cron_expression", {{"expression", c.expression}});
    EXPECT_EQ(bad["valid"], false) << c.expression;
    EXPECT_EQ(bad["errorCode"], c.code) << bad.dump();
    EXPECT_EQ(bad["errorField"], c.field) << bad.dump();
    EXPECT_FALSE(bad["error"].get<std::string>().empty());
  }
  // The argument is still required.
  EXPECT_FALSE(m_invoke("validate_cron_expression", Json::object()).has_value());
}

TEST_F(TaskCommands, StoppingARunIsRefusedInTheSystemsLanguage) {
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  const std::string before = read_text(cron() / "jobs.json");
  const Reply stop = m_invoke("stop_running_task", {{"taskId", "a"}});
  EXPECT_EQ(stop, Reply(std::unexpected(std::string("无法停止正在运行的任务：OpenClaw 会让任务的本次运行自行结束"))));
  EXPECT_EQ(read_text(cron() / "jobs.json"), before);
}

TEST_F(TaskCommands, StatisticsComeFromTheRunLogsReadAsJson) {
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  // No finished run: no rate at all, not a success figure.
  Json stats = ok("get_task_stats");
  EXPECT_EQ(stats["totalRuns"], 0);
  EXPECT_TRUE(stats["successRate"].is_null()) << stats.dump();

  const std::string id = Json::parse(testing::k_openclaw_jobs)["jobs"][0]["id"];
  write_text(cron() / "runs" / (id + ".jsonl"),
             "{\"ts\": 3, \"jobId\": \"" + id + "\", \"action\": \"finished\", \"status\": \"error\"}\n"
             "{\"ts\": 2, \"jobId\": \"" + id + "\", \"action\": \"finished\", \"status\": \"error\"}\n"
             "{\"ts\": 1, \"jobId\": \"" + id + "\", \"action\": \"finished\", \"status\": \"ok\"}\n");
  stats = ok("get_task_stats");
  EXPECT_EQ(stats["totalRuns"], 3);
  EXPECT_EQ(stats["failedRuns"], 2);
  EXPECT_NEAR(stats["successRate"].get<double>(), 100.0 / 3, 1e-9);
  EXPECT_EQ(ok("get_task_executions", {{"query", {{"limit", 24}}}}).size(), 3u);
  // The card counts the same runs.
  for (const Json& task : ok("get_scheduled_tasks")) {
    if (task["id"] != id) continue;
    EXPECT_EQ(task["runCount"], 3);
    EXPECT_EQ(task["errorCount"], 2);
  }
}

TEST_F(TaskCommands, ExportWritesTheChosenJobsAsStoredAndRefusesUnknownIds) {
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  const Json stored = Json::parse(testing::k_openclaw_jobs)["jobs"];
  const std::string first = stored[0]["id"];

  const auto all = m_home.path() / "out/all tasks.json";
  EXPECT_EQ(ok("export_scheduled_tasks", {{"taskIds", nullptr}, {"path", all.string()}}), all.string());
  const Json file = Json::parse(read_text(all));
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["jobs"], stored);
  EXPECT_EQ(std::filesystem::status(all).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const Json text = ok("export_scheduled_tasks", {{"taskIds", {first}}});
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(Json::parse(text.get<std::string>())["jobs"], Json::array({stored[0]}));

  const Reply unknown = m_invoke("export_scheduled_tasks", {{"taskIds", {"nobody"}}, {"path", all.string()}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "Task not found: nobody");
  EXPECT_EQ(Json::parse(read_text(all))["jobs"], stored);  // the earlier file stays
}

TEST(TaskTransfer, ImportChecksEachJobAsOpenClawReadsIt) {
  const Json good = Json::parse(testing::k_openclaw_jobs);
  auto jobs = tasks::jobs_to_import(good.dump());
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs->size(), good["jobs"].size());
  for (const auto& job : *jobs) EXPECT_EQ(job["state"], Json::object());  // runs of another home are not ours

  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* says;
  };
  const Case cases[] = {
      {"no name", [](Json& j) { j.erase("name"); }, "it has no name"},
      {"a bad cron", [](Json& j) { j["schedule"] = {{"kind", "cron"}, {"expr", "0 25 * * *"}}; }, "is not valid"},
      {"an unknown kind", [](Json& j) { j["schedule"] = {{"kind", "daily"}}; }, "\"daily\" is not one OpenClaw runs"},
      {"no interval", [](Json& j) { j["schedule"] = {{"kind", "every"}, {"everyMs", 0}}; }, "everyMs"},
      {"no payload text", [](Json& j) { j["payload"] = {{"kind", "agentTurn"}}; }, "its payload has no text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json doc = good;
    c.spoil(doc["jobs"][0]);
    auto r = tasks::jobs_to_import(doc.dump());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
  }
  EXPECT_FALSE(tasks::jobs_to_import("[1, 2]"));
  EXPECT_FALSE(tasks::jobs_to_import("not json"));
  auto none = tasks::jobs_to_import(R"({"version": 1, "jobs": []})");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The file holds no tasks");
}

}  // namespace
}  // namespace tarnwick
