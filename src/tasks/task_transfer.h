#pragma once
// Scheduled tasks moved between homes as a jobs file of their own
// ({"version": 1, "jobs": [...]}, each job as OpenClaw stores it).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/json.h"
#include "tasks/jobs_file.h"

namespace tarnwick::tasks {

// The jobs with these ids (every job when `ids` is empty), pretty-printed; an
// id that names no job is an error.
std::expected<std::string, std::string> export_jobs(const JobsFile& file, const std::vector<std::string>& ids);

// The jobs of an exported file, each checked as OpenClaw reads a job (a
// non-empty name; a cron, every or at schedule it can run; an agent turn with
// a message or a system event with a text) and with its run state cleared; the
// first fault names the job and what is wrong.
std::expected<std::vector<Json>, std::string> jobs_to_import(std::string_view text);

}  // namespace tarnwick::tasks
