/*
 * Moves jobs between homes as a jobs file of their own. export_jobs copies all jobs, or those
 * named, into a fresh file and serializes it. jobs_to_import parses such text and checks each job
 * as the gateway's add would, stopping at the first fault, so a file with one bad job imports
 * nothing. Each accepted job loses its run state and gets a new id when its id cannot name a run
 * log.
 */
#include "tasks/task_transfer.h"

#include <fmt/format.h>

#include "tasks/cron_add_check.h"
#include "tasks/run_logs.h"
#include "tasks/task_edit.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::tasks {
std::expected<std::string, std::string> export_jobs(const JobsFile& file, const std::vector<std::string>& ids) {
  JobsFile out = empty_jobs_file();
  // An empty id list exports every job; a file without jobs then exports as a file with an empty
  // job list, not as an error.
  if (ids.empty()) {
    out.jobs() = file.jobs();
  } else {
    // Jobs come out in the order of `ids`, and an id named twice is exported twice.
    for (const auto& id : ids) {
      const Json* job = find_job(file, id);
      if (job == nullptr) return std::unexpected("Task not found: " + quoted_value(id));
      out.jobs().push_back(*job);
    }
  }
  return serialize_jobs_file(out);
}

std::expected<std::vector<Json>, std::string> jobs_to_import(std::string_view text, std::int64_t now_ms) {
  auto file = parse_jobs_file(text);
  if (!file) return std::unexpected("Not a tasks file: " + file.error());
  std::vector<Json> jobs;
  for (const auto& job : file->jobs()) {
    // The error names the job by its name, or by its id when it has none.
    const std::string label = text_member(job, "name").value_or(job.at("id").get<std::string>());
    if (const std::string fault = cron_add_fault(cron_add_params(job), now_ms); !fault.empty()) {
      return std::unexpected(fmt::format("The task \"{}\" cannot be imported: {}", quoted_value(label), fault));
    }
    Json copy = job;
    copy["state"] = Json::object();
    // An id OpenClaw could not name the job's run log after gets a new one.
    if (!run_log_path("", job.at("id").get<std::string>())) {
      TW_TRY(id, new_job_id());
      copy["id"] = id;
    }
    jobs.push_back(std::move(copy));
  }
  // Checked after the loop, so a file that parses but holds no jobs is refused.
  if (jobs.empty()) return std::unexpected(std::string("The file holds no tasks"));
  return jobs;
}

}  // namespace tarnwick::tasks
