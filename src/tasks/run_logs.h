#pragma once
// The run logs OpenClaw keeps beside the jobs file, one `<jobId>.jsonl` per job
// in <agent home>/cron/runs, each line one finished run, as a rule in time
// order. Such a log is read from its end, so the cost follows the runs asked
// for; what a whole log holds (its counts, whether it keeps its order) is kept
// per log and read again only when the log changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tarnwick::tasks {

// More runs than any page shows; a larger limit is cut to it, so that a huge
// one cannot make a call read a whole long log.
constexpr std::size_t k_max_run_limit = 1000;

struct RunQuery {
  std::optional<std::string> task_id;
  std::size_t limit = 50;
};
// `query` as the page sends it: an object with an optional text `taskId` and an
// optional non-negative integer `limit` (at most k_max_run_limit); anything else
// is no filter and 50.
RunQuery decode_run_query(const Json& query);

// One run-log line for the page: the line's value with, for an object, `id`
// ("<jobId>-<ts>"), `taskId`, `startTime`, `endTime` and `output` (the summary
// as text, whatever its type) added where the line has no member of that name;
// its objects, the nested ones too, with their members in ascending byte order
// of their keys.
Json execution_from_line(Json value);

// The `limit` newest runs across the logs (or of one task), newest first; runs
// with equal `ts` keep their order (logs by name, then line order). Lines that
// are not JSON are skipped; a log that cannot be read gives nothing. A log whose
// lines keep their time order is read from its end; one out of order is read
// whole.
std::vector<Json> recent_executions(const std::string& runs_dir, const RunQuery& query);

// The finished runs in one job's log by their status.
struct RunCounts {
  std::uint32_t total = 0, ok = 0, error = 0, skipped = 0;
  RunCounts& operator+=(const RunCounts& other);
};
// What one pass over a log finds: its finished runs, and whether its lines
// keep their time order (their `ts`, 0 for a line without one, never falls).
struct LogSummary {
  RunCounts counts;
  bool in_order = true;
  std::uint64_t last_key = 0;
};
// Reads a log in pieces of fixed size (its memory does not grow with the
// log); a log unchanged since it was last read (size and modification time)
// is not read again.
LogSummary log_summary(const std::string& log_path);
RunCounts count_runs(const std::string& log_path);
// The counts of every log of the folder; logs gone from it are forgotten.
RunCounts count_all_runs(const std::string& runs_dir);
// Drops the kept counts (benchmarks measure a first call with it).
void forget_run_counts();

// Every "<name>.jsonl" in the folder, by name (none when it cannot be listed).
std::vector<std::string> run_log_files(const std::string& runs_dir);

// <runs_dir>/<taskId>.jsonl, or nothing for an id that cannot name a file there.
std::optional<std::string> run_log_path(const std::string& runs_dir, const std::string& task_id);

}  // namespace tarnwick::tasks
