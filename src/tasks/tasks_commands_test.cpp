// The task commands that need no gateway, through the dispatcher, on a scratch home.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/invoke.h"
#include "support/openclaw_jobs.h"
#include "support/scratch.h"
#include "tasks/cron_add_check.h"
#include "tasks/task_edit.h"
#include "tasks/task_transfer.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {

using dispatch::CommandReply;

namespace {

using testing::read_text;
using testing::write_text;

class TaskCommands : public ::testing::Test {
 protected:
  // Runs a command that must succeed. A failed reply is recorded as a test failure carrying the
  // command name and its error text, and null is returned instead of calling value() on an error,
  // so the test goes on and fails on its own checks.
  Json ok(std::string name, Json args = Json::object()) {
    const CommandReply r = m_invoke(name, std::move(args));
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error());
    return r.value_or(Json(nullptr));
  }
  // Tests put jobs.json and the runs folder with its per-job .jsonl logs under this folder of the
  // scratch agent home.
  std::filesystem::path cron() const { return m_home.agent_home() / "cron"; }

  // Members are constructed in declaration order, so the scratch home exists before the dispatcher
  // is built. gtest makes a new fixture for each test, so files from one test never reach another.
  testing::ScratchHome m_home;
  testing::AppDispatcher m_invoke;
};

// The check reports a bad schedule inside a successful reply, as valid false with a code, and not
// as a command error. The spaces around " 0 9 * * 1-5 " must be trimmed for it to pass.
TEST_F(TaskCommands, TheScheduleCheckAnswersNextRunsOrWhatIsWrong) {
  const Json valid = ok("validate_cron_expression", {{"expression", " 0 9 * * 1-5 "}});
  EXPECT_EQ(valid["valid"], true) << valid.dump();
  EXPECT_EQ(valid["kind"], "cron");
  ASSERT_EQ(valid["nextRuns"].size(), 5u) << valid.dump();
  // Compared as text, so the run times must be written in a form whose text order follows time
  // order.
  EXPECT_LT(valid["nextRuns"][0].get<std::string>(), valid["nextRuns"][1].get<std::string>());
  EXPECT_TRUE(valid["zone"].is_string());

  EXPECT_EQ(ok("validate_cron_expression", {{"expression", "every 10m"}})["kind"], "every");
  // A one-time "at" schedule has exactly one next run, while a cron expression lists five.
  EXPECT_EQ(ok("validate_cron_expression", {{"expression", "at +1h"}})["nextRuns"].size(), 1u);

  struct Case {
    const char* expression;
    const char* code;
    const char* field;
  };
  // errorField names the one cron field at fault, such as an hour of 25, and is empty for every
  // other code. "0 0 30 2 *" parses but asks for February 30, so no run ever comes; the largest
  // 64-bit count is refused as too far ahead.
  for (const Case& c : {Case{"0 25 * * *", "field", "hour"},
                        {"every day", "duration", ""},
                        {"", "empty", ""},
                        {"1 2 3", "field_count", ""},
                        {"0 0 30 2 *", "no_next", ""},
                        {"at 9223372036854775807", "too_far", ""}}) {
    const Json bad = ok("validate_cron_expression", {{"expression", c.expression}});
    EXPECT_EQ(bad["valid"], false) << c.expression;
    EXPECT_EQ(bad["errorCode"], c.code) << bad.dump();
    EXPECT_EQ(bad["errorField"], c.field) << bad.dump();
    EXPECT_FALSE(bad["error"].get<std::string>().empty());
  }
  // The argument is still required.
  EXPECT_FALSE(m_invoke("validate_cron_expression", Json::object()).has_value());
}

// While nothing listens on the gateway's port a change goes into jobs.json:
// a schedule the check refuses is refused there as on the gateway's route,
// with the check's own words, and nothing is stored.
TEST_F(TaskCommands, ASchedulePastTheCheckIsNeverStored) {
  // The first job of the fixture file is the one the update is aimed at. The file's text is kept
  // so that each refusal can be checked against it byte for byte.
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  const std::string before = read_text(cron() / "jobs.json");
  const std::string id = Json::parse(testing::k_openclaw_jobs)["jobs"][0]["id"];
  for (const char* schedule : {"garbage", "61 25 * * *", "every 0s", "@reboot", "* * *", "0 0 30 2 *",
                               "at 2001-01-01T00:00:00Z", "every", "1 2 3 4 5 6 7", "*/0 * * * *"}) {
    SCOPED_TRACE(schedule);
    const Json check = ok("validate_cron_expression", {{"expression", schedule}});
    ASSERT_EQ(check["valid"], false) << check.dump();
    // The expected refusal is the check's own error text behind a fixed prefix. Both create and
    // update must answer with exactly that wording, not just any error.
    const CommandReply refusal(std::unexpected("The schedule cannot run: " + check["error"].get<std::string>()));
    EXPECT_EQ(m_invoke("create_scheduled_task", {{"input", {{"name", "n"}, {"command", "c"}, {"schedule", schedule}}}}),
              refusal);
    EXPECT_EQ(m_invoke("update_scheduled_task", {{"taskId", id}, {"input", {{"schedule", schedule}}}}), refusal);
    // A byte-for-byte comparison, so even rewriting the same jobs with different formatting counts
    // as a change.
    EXPECT_EQ(read_text(cron() / "jobs.json"), before);
  }
  // A schedule that passes is stored in OpenClaw's form.
  const Json made =
      ok("create_scheduled_task", {{"input", {{"name", "n"}, {"command", "c"}, {"schedule", "every 90m"}}}});
  // 90 minutes is 90 × 60 × 1000 = 5,400,000 ms, so the friendly "every 90m" is stored as a
  // millisecond interval.
  EXPECT_EQ(made["schedule"], "every 5400000ms");
}

// A new agent turn announces its result only where a run has a target to
// deliver it to, as OpenClaw resolves the channel "last"; an announced one
// stays a success when nothing could be delivered.
TEST_F(TaskCommands, ANewTaskAnnouncesOnlyWhereARunHasATarget) {
  // The session index of the agent "main", where the last channel and recipient of each session
  // key are looked up.
  const auto sessions = m_home.agent_home() / "agents/main/sessions/sessions.json";
  const Json telegram = {{"channels", {{"telegram", {{"enabled", true}, {"botToken", "123:abc"}}}}}};
  struct Case {
    const char* what;
    Json config;
    std::optional<Json> index;
    Json delivery;
  };
  // These are the only two delivery values a new job may get. announce carries bestEffort true.
  const Json none = {{"mode", "none"}, {"channel", "last"}};
  const Json announce = {{"mode", "announce"}, {"channel", "last"}, {"bestEffort", true}};
  const Json last_telegram = {
      {"agent:main:main", {{"sessionId", "s"}, {"lastChannel", "telegram"}, {"lastTo", "4711"}}}};
  // webchat is not a configured channel, so it gives no target. A deliveryContext serves as well
  // as lastChannel and lastTo. The mainKey " Work " is trimmed and lowercased to the key
  // agent:main:work, so a recipient stored under agent:main:main is then ignored.
  const Case cases[] = {
      {"no channel", Json::object(), std::nullopt, none},
      {"a channel saved, no chat on it yet", telegram, std::nullopt, none},
      {"a channel and a main session that never left the window", telegram,
       Json{{"agent:main:main", {{"sessionId", "s"}, {"lastChannel", "webchat"}, {"lastTo", "x"}}}}, none},
      {"a channel and its last recipient", telegram, last_telegram, announce},
      {"the recipient in the delivery context", telegram,
       Json{{"agent:main:main", {{"deliveryContext", {{"channel", "telegram"}, {"to", "4711"}}}}}}, announce},
      {"a recipient of another main session than the configured one",
       Json{{"channels", telegram["channels"]}, {"session", {{"mainKey", " Work "}}}}, last_telegram, none},
      {"the recipient of the configured main session",
       Json{{"channels", telegram["channels"]}, {"session", {{"mainKey", " Work "}}}},
       Json{{"agent:main:work", last_telegram["agent:main:main"]}}, announce},
      {"no channel, an old recipient", Json::object(), last_telegram, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites the config and removes the session index before maybe writing a new one,
    // so no recipient leaks in from an earlier case. remove on a missing file just returns false.
    write_text(m_home.agent_home() / "openclaw.json", c.config.dump());
    std::filesystem::remove(sessions);
    if (c.index) write_text(sessions, c.index->dump());
    const Json made =
        ok("create_scheduled_task", {{"input", {{"name", "n"}, {"command", "c"}, {"schedule", "0 9 * * *"}}}});
    // Jobs pile up in the same jobs.json across the cases, so the newest one, the last in the
    // list, is the one checked.
    const Json jobs = Json::parse(read_text(cron() / "jobs.json"))["jobs"];
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back()["id"], made["id"]);
    EXPECT_EQ(jobs.back()["delivery"], c.delivery);
    // OpenClaw's cron.add takes the job as made.
    EXPECT_EQ(cron_add_fault(cron_add_params(jobs.back()), now_ms()), "") << jobs.back().dump();
  }
}

TEST_F(TaskCommands, StoppingARunIsRefusedInTheSystemsLanguage) {
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  const std::string before = read_text(cron() / "jobs.json");
  // Whatever the id, the stop is refused. The exact reply text is matched, and jobs.json stays
  // untouched.
  const CommandReply stop = m_invoke("stop_running_task", {{"taskId", "a"}});
  EXPECT_EQ(stop,
            CommandReply(std::unexpected(std::string("无法停止正在运行的任务：OpenClaw 会让任务的本次运行自行结束"))));
  EXPECT_EQ(read_text(cron() / "jobs.json"), before);
}

TEST_F(TaskCommands, StatisticsComeFromTheRunLogsReadAsJson) {
  write_text(cron() / "jobs.json", testing::k_openclaw_jobs);
  // No finished run: no rate at all, not a success figure.
  Json stats = ok("get_task_stats");
  EXPECT_EQ(stats["totalRuns"], 0);
  EXPECT_TRUE(stats["successRate"].is_null()) << stats.dump();

  const std::string id = Json::parse(testing::k_openclaw_jobs)["jobs"][0]["id"];
  // The log lines are written newest first (ts 3, 2, 1), so the counts must not depend on the
  // order of the lines.
  write_text(cron() / "runs" / (id + ".jsonl"), "{\"ts\": 3, \"jobId\": \"" + id +
                                                    "\", \"action\": \"finished\", \"status\": \"error\"}\n"
                                                    "{\"ts\": 2, \"jobId\": \"" +
                                                    id +
                                                    "\", \"action\": \"finished\", \"status\": \"error\"}\n"
                                                    "{\"ts\": 1, \"jobId\": \"" +
                                                    id + "\", \"action\": \"finished\", \"status\": \"ok\"}\n");
  stats = ok("get_task_stats");
  EXPECT_EQ(stats["totalRuns"], 3);
  EXPECT_EQ(stats["failedRuns"], 2);
  // One ok out of three finished runs gives 100 / 3 ≈ 33.33 percent. This is a double, so it is
  // compared within a tolerance.
  EXPECT_NEAR(stats["successRate"].get<double>(), 100.0 / 3, 1e-9);
  // A limit of 24 is above the three logged runs, so all of them come back.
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
  // A null taskIds exports every job, and with a path the reply is that path. The file must hold
  // the jobs exactly as stored, under version 1.
  EXPECT_EQ(ok("export_scheduled_tasks", {{"taskIds", nullptr}, {"path", all.string()}}), all.string());
  const Json file = Json::parse(read_text(all));
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["jobs"], stored);
  // Exactly owner read and write, with no group or other bits.
  EXPECT_EQ(std::filesystem::status(all).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Without a path, the export comes back as JSON text in the reply rather than in a file.
  const Json text = ok("export_scheduled_tasks", {{"taskIds", {first}}});
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(Json::parse(text.get<std::string>())["jobs"], Json::array({stored[0]}));

  // One unknown id fails the whole export, naming that id.
  const CommandReply unknown = m_invoke("export_scheduled_tasks", {{"taskIds", {"nobody"}}, {"path", all.string()}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "Task not found: nobody");
  EXPECT_EQ(Json::parse(read_text(all))["jobs"], stored);  // the earlier file stays
}

// A plain test without the fixture: jobs_to_import works on the file's text and a clock value
// passed in, so it needs no home.
TEST(TaskTransfer, ImportChecksEachJobAsOpenClawsCronAddDoes) {
  const Json good = Json::parse(testing::k_openclaw_jobs);
  // The time OpenClaw wrote the file: its one-time job is still ahead.
  const std::int64_t now = good["jobs"][0]["createdAtMs"].get<std::int64_t>();
  auto jobs = tasks::jobs_to_import(good.dump(), now);
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs->size(), good["jobs"].size());
  // Imported jobs must come with an empty state object, whatever state the file held.
  for (const auto& job : *jobs) EXPECT_EQ(job["state"], Json::object());  // runs of another home are not ours

  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* says;
  };
  // One day in milliseconds: 24 × 60 × 60 × 1000.
  const std::int64_t day = 86'400'000;
  // Each case spoils the first job in one way and gives a fragment that the error must contain.
  const Case cases[] = {
      {"no name", [](Json& j) { j.erase("name"); }, "it has no name"},
      {"a bad cron",
       [](Json& j) {
         j["schedule"] = {{"kind", "cron"}, {"expr", "0 25 * * *"}};
       },
       "is not valid"},
      {"an unknown kind",
       [](Json& j) {
         j["schedule"] = {{"kind", "daily"}};
       },
       "\"daily\" is not one OpenClaw runs"},
      {"no interval",
       [](Json& j) {
         j["schedule"] = {{"kind", "every"}, {"everyMs", 0}};
       },
       "everyMs"},
      {"no payload text",
       [](Json& j) {
         j["payload"] = {{"kind", "agentTurn"}};
       },
       "its payload has no text"},
      // Members and values the schema of cron.add refuses.
      {"an unknown member", [](Json& j) { j["priority"] = 1; },
       "its job member \"priority\" is not one OpenClaw knows"},
      {"an unknown payload member", [](Json& j) { j["payload"]["temperature"] = 0.5; },
       "its payload member \"temperature\""},
      {"an unknown schedule member", [](Json& j) { j["schedule"]["jitter"] = 5; }, "its schedule member \"jitter\""},
      {"a text for a switch", [](Json& j) { j["enabled"] = "yes"; }, "\"enabled\" is not true or false"},
      {"a number for an agent", [](Json& j) { j["agentId"] = 5; }, "\"agentId\" is not"},
      {"a text for fallbacks", [](Json& j) { j["payload"]["fallbacks"] = "gpt"; }, "\"fallbacks\""},
      {"a delivery mode",
       [](Json& j) {
         j["delivery"] = {{"mode", "shout"}};
       },
       "its delivery member \"mode\""},
      {"a webhook without address",
       [](Json& j) {
         j["delivery"] = {{"mode", "webhook"}, {"to", "ftp://x"}};
       },
       "no http(s) address"},
      {"a turn in the main session", [](Json& j) { j["sessionTarget"] = "main"; }, "agent turn in the main session"},
      {"an alert of true", [](Json& j) { j["failureAlert"] = true; }, "\"failureAlert\""},
      // One-time times OpenClaw refuses: gone, too far ahead, not a time.
      {"a time gone",
       [&](Json& j) {
         // Captures now so the time lies one day before it, which is far enough back to be
         // refused.
         j["schedule"] = {{"kind", "at"}, {"at", std::to_string(now - day)}};
       },
       "has already passed"},
      {"a time far ahead",
       [](Json& j) {
         j["schedule"] = {{"kind", "at"}, {"at", "9223372036854775807"}};
       },
       "more than ten years ahead"},
      {"not a time",
       [](Json& j) {
         j["schedule"] = {{"kind", "at"}, {"at", "soon"}};
       },
       "is not a time"},
  };
  // Each case starts from a fresh copy of the good file, so the spoils never add up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json doc = good;
    c.spoil(doc["jobs"][0]);
    auto r = tasks::jobs_to_import(doc.dump(), now);
    ASSERT_FALSE(r);
    // Only a fragment is matched, so the rest of the message may vary.
    EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
  }
  // What OpenClaw takes after reading it its own way is taken: a time a few
  // seconds gone, a switch as text, values it replaces by its defaults.
  Json lenient = good;
  // 30,000 ms is thirty seconds before now. Unlike the day-old time above, this must still be
  // accepted.
  lenient["jobs"][0]["schedule"] = {{"kind", "at"}, {"at", std::to_string(now - 30'000)}};
  lenient["jobs"][0]["enabled"] = "False";
  lenient["jobs"][0]["wakeMode"] = "later";
  lenient["jobs"][0]["payload"]["timeoutSeconds"] = 1.5;
  lenient["jobs"][1]["sessionTarget"] = " Main ";
  auto taken = tasks::jobs_to_import(lenient.dump(), now);
  EXPECT_TRUE(taken) << taken.error();

  // An id that would lead a run log out of the runs folder gets a new one.
  Json odd = good;
  // Both a path climb with / and a backslash must be replaced.
  odd["jobs"][0]["id"] = "../../escape";
  odd["jobs"][1]["id"] = "a\\b";
  auto renamed = tasks::jobs_to_import(odd.dump(), now);
  ASSERT_TRUE(renamed) << renamed.error();
  for (int i : {0, 1}) {
    const std::string id = (*renamed)[static_cast<std::size_t>(i)]["id"];
    EXPECT_EQ(id.find_first_of("/\\"), std::string::npos) << id;
    // A replacement id is 36 characters long and holds no slash or backslash.
    EXPECT_EQ(id.size(), 36U) << id;
  }
  // A harmless id is kept as it was.
  EXPECT_EQ((*renamed)[2]["id"], good["jobs"][2]["id"]);

  // A top-level array and text that is not JSON are both refused.
  EXPECT_FALSE(tasks::jobs_to_import("[1, 2]", now));
  EXPECT_FALSE(tasks::jobs_to_import("not json", now));
  // A well-formed file with an empty job list is still an error, with this exact message.
  auto none = tasks::jobs_to_import(R"({"version": 1, "jobs": []})", now);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The file holds no tasks");
}

}  // namespace
}  // namespace tarnwick::tasks
