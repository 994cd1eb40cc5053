#include "tasks/run_logs.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "gateway/log_tail.h"
#include "platform/file_lines.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "tasks/jobs_file.h"
#include "util/json_read.h"
#include "util/json_read_fast.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

constexpr std::string_view k_extension = ".jsonl";

std::uint64_t sort_key(const Json& value) { return value.is_object() ? unsigned_member(value, "ts").value_or(0) : 0; }

bool log_in_order(const std::string& path);
// The order a kept summary of this version of the log found, if one is kept.
std::optional<bool> kept_order(const std::string& path, const platform::FileStamp& stamp);

// The newest `limit` of `values` by `key` (the first of equal keys first, as
// the stable sort across the logs has it), in file order.
template <typename T, typename Key>
void keep_newest(std::vector<T>& values, std::size_t limit, Key key) {
  if (values.size() <= limit) return;
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(values[a]) > key(values[b]); });
  order.resize(limit);
  std::sort(order.begin(), order.end());
  std::vector<T> kept;
  kept.reserve(limit);
  for (const std::size_t i : order) kept.push_back(std::move(values[i]));
  values = std::move(kept);
}

// Whether the lines read from the end of a log in time order hold its newest
// `limit`: the first of them, which stands for every line before it, is older
// than the newest `limit` (of equal times the earlier line would come first).
template <typename T, typename Key>
bool holds_newest(const std::vector<T>& values, std::size_t limit, Key key) {
  if (values.size() <= limit) return false;
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (key(values[i]) < key(values[i - 1])) return false;  // changed since it was found in order
  }
  return key(values.front()) < key(values[values.size() - limit]);
}

// The newest `limit` lines of one log that `keep` takes (it gives whether it
// took one), in file order. A log in time order is read from its end, more of
// it while that does not yet hold its newest runs; one out of order is read whole.
template <typename T, typename Keep, typename Key>
std::vector<T> last_kept(const std::string& path, std::size_t limit, bool in_order, Keep keep, Key key) {
  constexpr std::size_t k_all = std::numeric_limits<std::size_t>::max() / 2;
  std::vector<T> values;
  for (std::size_t wanted = in_order ? limit + 1 : k_all;; wanted = std::min(wanted * 2, k_all)) {
    auto lines = gateway::read_last_lines(path, wanted);
    if (!lines) return {};
    values.clear();
    for (auto& line : *lines) {
      if (auto v = keep(std::move(line))) values.push_back(std::move(*v));
    }
    // The whole log was read, or its end holds the newest.
    if (lines->size() < wanted || holds_newest(values, limit, key)) break;
  }
  keep_newest(values, limit, key);
  return values;
}

// The newest `limit` parseable lines of one log, in file order.
std::vector<Json> last_values(const std::string& path, std::size_t limit) {
  // A line that is not JSON, or nests too deep, is skipped.
  const auto parse = [](std::string line) { return try_parse_json<Json>(line); };
  return last_kept<Json>(path, limit, log_in_order(path), parse, &sort_key);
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

// Whether a log's lines keep their time order: from its kept summary, else
// from a pass over it that reads only each line's time, with the fast
// parser (a line it takes that the value's parser would refuse can only make
// an ordered log look unordered, which costs a whole read, never a run).
// Kept per version of the log, as the summaries are.
struct KeptOrder {
  platform::FileStamp stamp;
  bool in_order = true;
};
std::mutex g_orders_mutex;
std::map<std::string, KeptOrder> g_orders;

bool log_in_order(const std::string& path) {
  const auto stamp = platform::real_file_system().stamp(path);
  if (!stamp) return true;
  if (auto known = kept_order(path, *stamp)) return *known;
  {
    std::lock_guard lock(g_orders_mutex);
    if (auto it = g_orders.find(path); it != g_orders.end() && it->second.stamp == *stamp) return it->second.in_order;
  }
  sj::parser parser;
  bool in_order = true;
  std::uint64_t last = 0;
  if (auto opened = platform::real_file_system().open_readable(path)) {
    (void)platform::for_each_line(**opened, [&](std::string_view line) {
      if (!in_order) return;
      const auto c = candidate(parser, std::string(line));
      if (!c) return;
      in_order = c->key >= last;
      last = c->key;
    });
  }
  std::lock_guard lock(g_orders_mutex);
  g_orders[path] = KeptOrder{*stamp, in_order};
  return in_order;
}

// The newest `limit` runs, each log's candidates read with the fast parser
// and only the runs answered parsed as values. Nothing when a run's line that
// the fast parser took is refused by the value's parser.
std::optional<std::vector<Json>> newest_by_candidates(const std::vector<std::string>& logs, std::size_t limit) {
  sj::parser parser;
  std::vector<Candidate> candidates;
  for (const auto& log : logs) {
    const auto read = [&](std::string line) { return candidate(parser, std::move(line)); };
    for (auto& c :
         last_kept<Candidate>(log, limit, log_in_order(log), read, [](const Candidate& x) { return x.key; })) {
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
// object whose `action` is "finished"; its `status` says how it ended. Its
// time (the sort key) tells whether the log keeps its time order.
void scan_line(std::string_view line, LogSummary& log) {
  const auto v = try_parse_json<Json>(line);
  if (!v) return;
  const std::uint64_t key = sort_key(*v);
  if (key < log.last_key) log.in_order = false;
  log.last_key = key;
  if (!v->is_object() || v->value("action", Json()) != "finished") return;
  RunCounts& counts = log.counts;
  ++counts.total;
  const Json status = v->value("status", Json());
  if (status == "ok") ++counts.ok;
  if (status == "error") ++counts.error;
  if (status == "skipped") ++counts.skipped;
}

}  // namespace

RunQuery decode_run_query(const Json& query) {
  RunQuery q;
  if (!query.is_object()) return q;
  if (const auto it = query.find("taskId"); it != query.end() && it->is_string()) q.task_id = it->get<std::string>();
  if (const auto limit = unsigned_member(query, "limit"))
    q.limit = static_cast<std::size_t>(std::min<std::uint64_t>(*limit, k_max_run_limit));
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
  // Every object of it with its members in ascending byte order of their keys
  // (the plain json keeps them so).
  return Json(nlohmann::json(value));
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
  // A log in time order holds at its end all of its runs that can be among the
  // newest `limit`; one out of order is read whole.
  auto runs = newest_by_candidates(logs, query.limit);
  if (!runs) {
    // The two parsers disagree on a line: every candidate parsed as a value.
    runs.emplace();
    for (const auto& log : logs) {
      for (auto& v : last_values(log, query.limit)) runs->push_back(std::move(v));
    }
    std::stable_sort(runs->begin(), runs->end(),
                     [](const Json& a, const Json& b) { return sort_key(a) > sort_key(b); });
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

namespace {

// What each log held as last read, with the version of the file it is of: a
// log is read again only once it changed.
struct KeptSummary {
  platform::FileStamp stamp;
  LogSummary summary;
};
std::mutex g_summaries_mutex;
std::map<std::string, KeptSummary> g_summaries;

LogSummary read_summary(const std::string& log_path) {
  LogSummary summary;
  auto opened = platform::real_file_system().open_readable(log_path);
  if (!opened) return summary;
  (void)platform::for_each_line(**opened, [&](std::string_view line) { scan_line(line, summary); });
  return summary;
}

std::optional<bool> kept_order(const std::string& path, const platform::FileStamp& stamp) {
  std::lock_guard lock(g_summaries_mutex);
  const auto it = g_summaries.find(path);
  if (it == g_summaries.end() || it->second.stamp != stamp) return std::nullopt;
  return it->second.summary.in_order;
}

}  // namespace

LogSummary log_summary(const std::string& log_path) {
  const auto stamp = platform::real_file_system().stamp(log_path);
  if (!stamp) return {};
  {
    std::lock_guard lock(g_summaries_mutex);
    if (auto it = g_summaries.find(log_path); it != g_summaries.end() && it->second.stamp == *stamp) {
      return it->second.summary;
    }
  }
  const LogSummary summary = read_summary(log_path);
  // A log that changed while it was read is kept as the older version, and
  // so read again next time.
  std::lock_guard lock(g_summaries_mutex);
  g_summaries[log_path] = KeptSummary{*stamp, summary};
  return summary;
}

RunCounts count_runs(const std::string& log_path) { return log_summary(log_path).counts; }

RunCounts count_all_runs(const std::string& runs_dir) {
  RunCounts total;
  const auto logs = run_log_files(runs_dir);
  for (const auto& log : logs) total += count_runs(log);
  // Logs gone from the folder are forgotten.
  std::lock_guard lock(g_summaries_mutex);
  for (auto it = g_summaries.begin(); it != g_summaries.end();) {
    const bool under = it->first.starts_with(runs_dir + "/");
    it = under && std::find(logs.begin(), logs.end(), it->first) == logs.end() ? g_summaries.erase(it) : std::next(it);
  }
  return total;
}

void forget_run_counts() {
  {
    std::lock_guard lock(g_summaries_mutex);
    g_summaries.clear();
  }
  std::lock_guard lock(g_orders_mutex);
  g_orders.clear();
}

}  // namespace tarnwick::tasks
