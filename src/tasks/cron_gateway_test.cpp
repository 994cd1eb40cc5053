// What the gateway answers to a change must be about the job we named, and a
// run id it answers must be one that can name a run.
#include "tasks/cron_gateway.h"

#include <gtest/gtest.h>

namespace tarnwick::tasks {
namespace {

TEST(CronAnswers, AJobAnsweredMustBeTheOneNamed) {
  const Json named = {{"id", "job-a"}, {"patch", {{"enabled", true}}}};
  EXPECT_EQ(answered_job_fault(named, {{"id", "job-a"}, {"enabled", true}}), std::nullopt);
  EXPECT_EQ(answered_job_fault(named, {{"ok", true}, {"removed", true}}), std::nullopt);
  EXPECT_EQ(answered_job_fault(named, {{"ok", true}, {"ran", true}, {"jobId", "job-a"}}), std::nullopt);
  EXPECT_NE(answered_job_fault(named, {{"id", "some-other-job"}, {"enabled", true}}), std::nullopt);
  EXPECT_NE(answered_job_fault(named, {{"id", 7}}), std::nullopt);
  EXPECT_NE(answered_job_fault(named, {{"ok", true}, {"jobId", "job-b"}}), std::nullopt);
  // A new job (cron.add) names none beforehand.
  EXPECT_EQ(answered_job_fault({{"name", "n"}}, {{"id", "fresh"}}), std::nullopt);
}

TEST(CronAnswers, ARunIdMustBeSafeToNameARun) {
  for (const char* good : {"manual:c014261d-dfb1-4a19-af02-521bac461ec2:1797380290253:1", "run_1", "a.b"}) {
    EXPECT_TRUE(safe_run_id(good)) << good;
  }
  for (const char* bad : {"../../etc/passwd", "a/b", "a\\b", "..", "", "x y", "a\nb"})
    EXPECT_FALSE(safe_run_id(bad)) << bad;
  EXPECT_FALSE(safe_run_id(std::string(201, 'a')));
  const auto refused = trigger_answer({{"ok", true}, {"enqueued", true}, {"runId", "../../etc/passwd"}}, "t", 1, "now");
  ASSERT_FALSE(refused.has_value());
  const auto run = trigger_answer({{"ok", true}, {"enqueued", true}, {"runId", "manual:t:1:1"}}, "t", 1, "now");
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ((*run)["id"], "manual:t:1:1");
}

// The run record: its members in ascending order of their keys; without a run
// id from the gateway its id is "run_" and the milliseconds of its start.
TEST(CronAnswers, TheRunRecordNamesItsStartInMilliseconds) {
  const std::string now = "2026-12-18T00:20:52.123456789+00:00";
  const auto ran = trigger_answer({{"ok", true}, {"ran", true}}, "job-a", 1797380290253, now);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->dump(), R"({"id":"run_1797380290253","output":"","startTime":")" + now +
                             R"(","status":"success","taskId":"job-a"})");
  const auto queued =
      trigger_answer({{"ok", true}, {"enqueued", true}, {"runId", "manual:job-a:1:1"}}, "job-a", 5, now);
  ASSERT_TRUE(queued.has_value()) << queued.error();
  EXPECT_EQ(queued->dump(), R"({"id":"manual:job-a:1:1","output":"","startTime":")" + now +
                                R"(","status":"running","taskId":"job-a"})");
}

}  // namespace
}  // namespace tarnwick::tasks
