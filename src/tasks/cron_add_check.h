#pragma once
// What the gateway's cron.add refuses, checked before anything is added: the
// members its schema admits, with their types and values, and the rules it
// applies to the job it builds (a main-session job is a system event, an
// isolated one an agent turn, a one-time run within a minute ago and ten years
// ahead).
#include <cstdint>
#include <string>

#include "util/json.h"

namespace tarnwick::tasks {

// The first thing cron.add would refuse in `params` (a job without its id,
// times and run state) at `now_ms`, in words ("its member \"x\" is not one
// OpenClaw knows"); empty when it would add the job.
std::string cron_add_fault(const Json& params, std::int64_t now_ms);

}  // namespace tarnwick::tasks
