#include "tasks/run_logs.h"

#include <algorithm>
#include <cstring>

#include "gateway/log_tail.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "tasks/jobs_file.h"
#include "util/json_read.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

constexpr std::string_view k_extension = ".jsonl";

std::uint64_t sort_key(const Json& value) {
  return value.is_object() ? unsigned_member(value, "ts").value_or(0) : 0;
}

// The newest `limit` parseable lines of one log, in file order.
std::vector<Json> last_values(const std::string& path, std::size_t limit) {
  std::vector<Json> values;
  for (std::size_t wanted = limit;; wanted *= 2) {
    auto lines = gateway::read_last_lines(path, wanted);
    if (!lines) return {};
    values.clear();
    for (const auto& line : *lines) {
      // A line that is not JSON, or nests too deep, is skipped.
      if (auto v = try_parse_json<Json>(line)) values.push_back(std::move(*v));
    }
    // Enough, or the whole log was read.
    if (values.size() >= limit || lines->size() < wanted) break;
  }
  if (values.size() > limit) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(limit));
  return values;
}

// One run-log line read as JSON, as the history reads it: a finished run is an
// object whose `action` is "finished"; its `status` says how it ended.
void count_line(std::string_view line, RunCounts& counts) {
  const Json v = Json::parse(line, nullptr, false);
  if (!v.is_object() || v.value("action", Json()) != "finished") return;
  ++counts.total;
  const Json status = v.value("status", Json());
  if (status == "ok") ++counts.ok;
  if (status == "error") ++counts.error;
  if (status == "skipped") ++counts.skipped;
}

}  // namespace

RunQuery decode_run_query(const Json& query) {
  RunQuery q;
  if (!query.is_object()) return q;
  if (const auto it = query.find("taskId"); it != query.end() && it->is_string()) q.task_id = it->get<std::string>();
  if (const auto limit = unsigned_member(query, "limit")) q.limit = static_cast<std::size_t>(std::min<std::uint64_t>(*limit, k_max_run_limit));
  return q;
}

Json execution_from_line(Json value) {
  if (!value.is_object()) return value;
  // Read everything first: adding members moves the object's elements.
  const auto found = value.find("jobId");
  const std::optional<Json> job_id = found == value.end() ? std::nullopt : std::optional<Json>(*found);
  const auto ts = unsigned_member(value, "ts");
  const auto run_at = unsigned_member(value, "runAtMs");
  const auto summary_it = value.find("summary");
  const std::optional<Json> summary = summary_it == value.end() ? std::nullopt : std::optional<Json>(*summary_it);
  const auto add = [&](const char* key, Json v) {
    if (!value.contains(key)) value[key] = std::move(v);
  };
  const std::string job_text = job_id && job_id->is_string() ? job_id->get<std::string>() : "unknown";
  add("id", job_text + "-" + std::to_string(ts.value_or(0)));
  if (job_id) add("taskId", *job_id);
  if (run_at) {
    if (auto t = shown_time_from_ms(*run_at)) add("startTime", *t);
  }
  if (ts) {
    if (auto t = shown_time_from_ms(*ts)) add("endTime", *t);
  }
  if (summary) add("output", summary->is_string() ? *summary : Json(summary->dump()));
  return value;
}

std::optional<std::string> run_log_path(const std::string& runs_dir, const std::string& task_id) {
  if (task_id.empty() || task_id == "." || task_id == ".." || task_id.find_first_of("/\\:") != std::string::npos ||
      task_id.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return runs_dir + "/" + task_id + std::string(k_extension);
}

std::vector<std::string> run_log_files(const std::string& runs_dir) {
  std::vector<std::string> logs;
  if (auto names = platform::list_regular_files(runs_dir)) {
    for (const auto& name : *names) {
      if (name.size() > k_extension.size() && name.ends_with(k_extension)) logs.push_back(runs_dir + "/" + name);
    }
  }
  return logs;
}

std::vector<Json> recent_executions(const std::string& runs_dir, const RunQuery& query) {
  if (query.limit == 0) return {};
  std::vector<std::string> logs;
  if (query.task_id) {
    if (auto path = run_log_path(runs_dir, *query.task_id); path && platform::real_file_system().exists(*path)) {
      logs.push_back(*path);
    }
  } else {
    logs = run_log_files(runs_dir);
  }
  // Each log holds its runs in time order, so its last `limit` lines hold all
  // of its runs that can be among the newest `limit`.
  std::vector<Json> runs;
  for (const auto& log : logs) {
    for (auto& v : last_values(log, query.limit)) runs.push_back(std::move(v));
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Json& a, const Json& b) { return sort_key(a) > sort_key(b); });
  if (runs.size() > query.limit) runs.resize(query.limit);
  for (auto& run : runs) run = execution_from_line(std::move(run));
  return runs;
}

RunCounts& RunCounts::operator+=(const RunCounts& other) {
  total += other.total;
  ok += other.ok;
  error += other.error;
  skipped += other.skipped;
  return *this;
}

RunCounts count_runs(const std::string& log_path) {
  RunCounts counts;
  auto opened = platform::real_file_system().open_readable(log_path);
  if (!opened) return counts;
  platform::ReadableFile& file = **opened;
  constexpr std::size_t k_piece = 256 * 1024;
  std::string carry;
  for (std::uint64_t offset = 0; offset < file.size(); offset += k_piece) {
    auto piece = file.read_at(offset, k_piece);
    if (!piece || piece->empty()) break;
    std::string_view rest = *piece;
    for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
      if (carry.empty()) {
        count_line(rest.substr(0, nl), counts);
      } else {
        carry.append(rest.substr(0, nl));
        count_line(carry, counts);
        carry.clear();
      }
      rest.remove_prefix(nl + 1);
    }
    carry.append(rest);
  }
  if (!carry.empty()) count_line(carry, counts);
  return counts;
}

}  // namespace tarnwick::tasks
