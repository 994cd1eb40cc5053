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
  const auto refused = trigger_answer({{"ok", true}, {"enqueued", true}, {"runId", "../../etc/passwd"}}, "t", "now");
  ASSERT_FALSE(refused.has_value());
  const auto run = trigger_answer({{"ok", true}, {"enqueued", true}, {"runId", "manual:t:1:1"}}, "t", "now");
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ((*run)["id"], "manual:t:1:1");
}

}  // namespace
}  // namespace tarnwick::tasks
