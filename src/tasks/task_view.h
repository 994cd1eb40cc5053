#pragma once
// A job as the tasks page shows it: display texts for the schedule and what the
// job does, times as RFC 3339 text, the run state as a status word and counts,
// and beside the display texts the stored data the edit form sends back
// (`message`, `payloadKind`, `scheduleKind`), so that a display prefix never
// becomes part of a job.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace tarnwick::tasks {

// "0 9 * * *" for a cron job (its zone is not shown), "every 60000ms",
// "at 2026-01-01T09:00:00Z", "interval 5000ms", or "unknown schedule kind daily".
std::string schedule_text(const Json& job);
// "[Agent: main] message", "[Event] text", or "[unknown payload kind x]".
std::string command_text(const Json& job);

// The status word of the job's run state: "running" while OpenClaw marks it
// running (`state.runningAtMs`), else its last run's status ("ok" read as
// "success"; "error" and "skipped" as they are), else "idle".
std::string task_status(const Json& job);

// `run_count` is the number of finished runs in the job's run log and
// `failed_runs` those of them that failed: the card's counts and health then
// come from the same runs. Without it `errorCount` is the job's
// `consecutiveErrors` (always given as its own member too).
Json job_to_task(const Json& job, std::uint32_t run_count, std::optional<std::uint32_t> failed_runs = std::nullopt);

}  // namespace tarnwick::tasks
