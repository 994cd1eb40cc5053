/*
 * Checks job_to_task first against the sample jobs, one expected row per job, and then against
 * one-member edge cases, each naming the output member it reads.
 */
#include "tasks/task_view.h"

#include <gtest/gtest.h>

#include "support/openclaw_jobs.h"
#include "tasks/jobs_file.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

TEST(TaskView, ShowsOpenClawsOwnJobsWithTheirStoredDataBesideTheDisplayTexts) {
  const auto file = parse_jobs_file(testing::k_openclaw_jobs);
  ASSERT_TRUE(file.has_value());
  struct Want {
    const char* command;
    const char* schedule;
    const char* status;
    const char* message;
    const char* payload_kind;
    const char* schedule_kind;
  };
  // Rows follow the jobs' order in the sample file.
  const Want want[] = {
      {"[Agent: main] ping", "every 600000ms", "idle", "ping", "agentTurn", "every"},
      {"[Event] tick", "*/5 * * * *", "success", "tick", "systemEvent", "cron"},        // "ok" is a success
      {"[Agent: main] hourly", "0 * * * *", "running", "hourly", "agentTurn", "cron"},  // runningAtMs
      {"[Event] wake up", "at 2026-12-16T00:41:40.000Z", "idle", "wake up", "systemEvent", "at"},
  };
  ASSERT_EQ(file->jobs().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    // The run count is passed through unchanged to runCount.
    const Json task = job_to_task(file->jobs()[i], 3);
    EXPECT_EQ(task["command"], want[i].command);
    EXPECT_EQ(task["schedule"], want[i].schedule);
    EXPECT_EQ(task["status"], want[i].status);
    EXPECT_EQ(task["message"], want[i].message);
    EXPECT_EQ(task["payloadKind"], want[i].payload_kind);
    EXPECT_EQ(task["scheduleKind"], want[i].schedule_kind);
    EXPECT_EQ(task["runCount"], 3);
  }
  // The first job has no lastRunAtMs, so lastRun is null while its other times are shown; the
  // second has no description, so that member is null.
  const Json first = job_to_task(file->jobs()[0], 0);
  EXPECT_EQ(first["description"], "d1");
  EXPECT_EQ(first["createdAt"], "2026-12-16T00:18:10.253+00:00");
  EXPECT_EQ(first["nextRun"], "2026-12-16T00:28:10.253+00:00");
  EXPECT_EQ(first["lastRun"], nullptr);
  const Json second = job_to_task(file->jobs()[1], 0);
  EXPECT_EQ(second["lastRun"], "2026-12-16T00:20:00.030+00:00");
  EXPECT_EQ(second["description"], nullptr);
}

TEST(TaskView, FallsBackForMissingOddAndUnknownMembers) {
  struct Case {
    const char* job;
    const char* key;
    Json want;
  };
  // Each case holds a job's text, the output member to read and the value it must have.
  const Case cases[] = {
      {R"({"id":"a","schedule":{"kind":"daily"},"payload":{"kind":"agentTurn","message":"m"}})", "schedule",
       "unknown schedule kind daily"},
      {R"({"id":"a","payload":{"kind":"webhook"}})", "command", "[unknown payload kind webhook]"},
      {R"({"id":"a","payload":{"kind":"webhook"}})", "scheduleKind", "unknown"},
      {R"({"id":"a","payload":{"kind":"webhook"}})", "message", nullptr},
      {R"({"id":"a","agentId":"ops","payload":{"kind":"agentTurn","message":"m"}})", "command", "[Agent: ops] m"},
      {R"({"id":"a","agentId":"ops","payload":{"kind":"agentTurn","message":"m","agentId":"x"}})", "command",
       "[Agent: x] m"},
      {R"({"id":"a","payload":{"kind":"systemEvent","event":"old"}})", "command", "[Event] old"},
      {R"({"id":"a"})", "name", "a"},
      {R"({"id":"a","name":""})", "name", ""},
      {R"({"id":"a"})", "enabled", true},
      {R"({"id":"a","state":{"lastStatus":"error","consecutiveErrors":3}})", "status", "error"},
      {R"({"id":"a","state":{"lastRunStatus":"skipped"}})", "status", "skipped"},
      {R"({"id":"a","state":{"consecutiveErrors":4294967296}})", "errorCount", 4294967295U},  // stops, never wraps
      {R"({"id":"a","state":{"consecutiveErrors":18446744073709551615}})", "errorCount", 4294967295U},
      {R"({"id":"a","state":{"consecutiveErrors":-1}})", "errorCount", 0},
      {R"({"id":"a","state":[1]})", "status", "idle"},
      {R"({"id":"a","state":{"lastRunAtMs":-5}})", "lastRun", nullptr},
      {R"({"id":"a","state":{"lastRunAtMs":1.5}})", "lastRun", nullptr},
      {R"({"id":"a","state":{"lastRunAtMs":9000000000000000000}})", "lastRun", nullptr},  // after 262142
      {R"({"id":"a","createdAtMs":0})", "createdAt", "1970-01-01T00:00:00+00:00"},
      {R"({"id":"a","createdAtMs":123})", "createdAt", "1970-01-01T00:00:00.123+00:00"},
      // Times outside the years 1970 to 9999 are damaged values, shown as absent.
      {R"({"id":"a","state":{"nextRunAtMs":18446744073709551615}})", "nextRun", nullptr},
      {R"({"id":"a","state":{"nextRunAtMs":253402300800000}})", "nextRun", nullptr},
      {R"({"id":"a","state":{"nextRunAtMs":253402300799999}})", "nextRun", "9999-12-31T23:59:59.999+00:00"},
  };
  // Each job is parsed and viewed with a run count of 0, so errorCount falls back to
  // consecutiveErrors.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " " + c.key);
    EXPECT_EQ(job_to_task(Json::parse(c.job), 0)[c.key], c.want);
  }
  // Times held as signed integers (a job built here, not read) are times too.
  const Json built = {{"id", "a"}, {"createdAtMs", std::int64_t{1000}}, {"state", {{"nextRunAtMs", std::int64_t{0}}}}};
  EXPECT_EQ(job_to_task(built, 0)["createdAt"], "1970-01-01T00:00:01+00:00");
  EXPECT_EQ(job_to_task(built, 0)["nextRun"], "1970-01-01T00:00:00+00:00");
  // A missing or damaged time is the moment of the call.
  for (const char* job : {R"({"id":"a"})", R"({"id":"a","updatedAtMs":253402300800000})"}) {
    const Json task = job_to_task(Json::parse(job), 0);
    // Only the date prefix is compared, since the call's exact instant cannot be known ahead.
    EXPECT_EQ(task["updatedAt"].get<std::string>().substr(0, 10),
              rfc3339_utc(std::chrono::system_clock::now()).substr(0, 10));
  }
}

}  // namespace
}  // namespace tarnwick::tasks
