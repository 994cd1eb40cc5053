#include "tasks/run_logs.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#include "gateway/log_tail.h"
#include "platform/file_lines.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "tasks/jobs_file.h"
#include "util/json_read.h"
#include "util/utc_time.h"
#include "util/json_read_fast.h"

namespace tarnwick::tasks {
namespace {

constexpr std::string_view k_extension = ".jsonl";

std::uint64_t sort_key(const Json& value) {
  return value.is_object() ? unsigned_member(value, "ts").value_or(0) : 0;
}

// The newest lines of one log that `keep` takes (it gives whether it took
// one), in file order; the log's end is read, more of it only while too few
// were taken.
template <typename T, typename Keep>
std::vector<T> last_kept(const std::string& path, std::size_t limit, Keep keep) {
  std::vector<T> values;
  for (std::size_t wanted = limit;; wanted *= 2) {
    auto lines = gateway::read_last_lines(path, wanted);
    if (!lines) return {};
    values.clear();
    for (auto& line : *lines) {
      if (auto v = keep(std::move(line))) values.push_back(std::move(*v));
    }
    // Enough, or the whole log was read.
    if (values.size() >= limit || lines->size() < wanted) break;
  }
  if (values.size() > limit) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(limit));
  return values;
}

// The newest `limit` parseable lines of one log, in file order.
std::vector<Json> last_values(const std::string& path, std::size_t limit) {
  // A line that is not JSON, or nests too deep, is skipped.
  return last_kept<Json>(path, limit, [](std::string line) { return try_parse_json<Json>(line); });
}

// A line whose run may be among the newest: its text, parsed once it is one
// of them.
struct Candidate {
  std::uint64_t key;
  std::string line;
};

namespace sj = simdjson::dom;

// The sort key of a line that parses (its last `ts`, as the parsed value
// holds it), found without building the value: nothing for a line that is
// not JSON. Where the fast parser refuses a line the value's own parser
// decides (they differ on integers beyond 64 bits).
std::optional<Candidate> candidate(sj::parser& parser, std::string line) {
  sj::element root;
  if (!read_json_fast(parser, line, root)) {
    auto value = try_parse_json<Json>(line);
    if (!value) return std::nullopt;
    return Candidate{sort_key(*value), std::move(line)};
  }
  std::uint64_t key = 0;
  sj::object object;
  if (!root.get_object().get(object)) {
    for (const auto field : object) {
      if (field.key == "ts") {
        std::uint64_t ts = 0;
        key = field.value.get_uint64().get(ts) ? 0 : ts;
      }
    }
  }
  return Candidate{key, std::move(line)};
}

// The newest `limit` runs, each log's candidates read with the fast parser
// and only the runs answered parsed as values. Nothing when a run's line that
// the fast parser took is refused by the value's parser.
std::optional<std::vector<Json>> newest_by_candidates(const std::vector<std::string>& logs, std::size_t limit) {
  sj::parser parser;
  std::vector<Candidate> candidates;
  for (const auto& log : logs) {
    for (auto& c : last_kept<Candidate>(log, limit, [&](std::string line) { return candidate(parser, std::move(line)); })) {
      candidates.push_back(std::move(c));
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
  if (candidates.size() > limit) candidates.resize(limit);
  std::vector<Json> runs;
  runs.reserve(candidates.size());
  for (const auto& c : candidates) {
    auto value = try_parse_json<Json>(c.line);
    if (!value) return std::nullopt;
    runs.push_back(std::move(*value));
  }
  return runs;
}

// One run-log line read as JSON, as the history reads it: a finished run is an
// object whose `action` is "finished"; its `status` says how it ended.
void count_line(std::string_view line, RunCounts& counts) {
  const Json v = try_parse_json<Json>(line).value_or(Json());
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
  auto runs = newest_by_candidates(logs, query.limit);
  if (!runs) {
    // The two parsers disagree on a line: every candidate parsed as a value.
    runs.emplace();
    for (const auto& log : logs) {
      for (auto& v : last_values(log, query.limit)) runs->push_back(std::move(v));
    }
    std::stable_sort(runs->begin(), runs->end(), [](const Json& a, const Json& b) { return sort_key(a) > sort_key(b); });
    if (runs->size() > query.limit) runs->resize(query.limit);
  }
  for (auto& run : *runs) run = execution_from_line(std::move(run));
  return std::move(*runs);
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
  (void)platform::for_each_line(**opened, [&](std::string_view line) { count_line(line, counts); });
  return counts;
}

}  // namespace tarnwick::tasks
