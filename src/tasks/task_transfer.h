#pragma once
// Scheduled tasks moved between homes as a jobs file of their own
// ({"version": 1, "jobs": [...]}, each job as OpenClaw stores it).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/jobs_file.h"
#include "util/json.h"

namespace tarnwick::tasks {

// The jobs with these ids (every job when `ids` is empty), pretty-printed; an
// id that names no job is an error.
std::expected<std::string, std::string> export_jobs(const JobsFile& file, const std::vector<std::string>& ids);

// The jobs of an exported file, each checked at `now_ms` as the gateway's
// cron.add checks a new job (`cron_add_fault`), with its run state cleared
// and a new id for one that OpenClaw could not name a run log after; the first
// fault names the job and what is wrong.
std::expected<std::vector<Json>, std::string> jobs_to_import(std::string_view text, std::int64_t now_ms);

}  // namespace tarnwick::tasks
