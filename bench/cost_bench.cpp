// get_cost_summary for a month over 1,000 transcripts of 500 lines (about
// 300 MB, one line of 100 KB in each), beside jq grouping the same usage by
// model: time and peak memory of each as a program of its own, and in process
// the first call against a second one on unchanged files, which reuses each
// file's kept sums. The files live in /tmp and are deleted at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat/session_store.h"
#include "cost/cost_scan.h"
#include "program_run.h"
#include "stats.h"
#include "support/invoke.h"
#include "util/log.h"
#include "util/utc_time.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::Json;
using tarnwick::bench::millis;
using tarnwick::bench::ProgramRun;
using tarnwick::bench::run_program;
using Clock = tarnwick::bench::Clock;

// Each transcript is one header plus 499 message lines.
constexpr int k_files = 1000;
constexpr int k_lines = 500;

// jq reads every file as raw lines (-R with -n and inputs), skips lines that fail fromjson, keeps
// messages whose usage is an object, keys them "provider:model" with "unknown" defaults and sums
// input plus output per key.
const char* const k_jq =
    "[inputs|fromjson?|select(.type==\"message\" and (.message.usage|type)==\"object\")|{k:((.message.provider//"
    "\"unknown\")+\":\"+(.message.model//\"unknown\")),t:((.message.usage.input//0)+(.message.usage.output//0))}]|"
    "group_by(.k)|map({k:.[0].k,t:(map(.t)|add)})";

// A transcript as the agent writes it: the header, then user and assistant
// turns a minute apart within the last days, the replies with their usage.
std::size_t write_transcript(const fs::path& path, int n, std::int64_t now_ms) {
  std::ofstream out(path);
  const std::string id = "s" + std::to_string(n);
  // The session starts between 1 and 25 days before now; n = 30 gives 30 % 25 + 1 = 6 days back,
  // and each later line is one minute further on.
  const std::int64_t start = now_ms - (n % 25 + 1) * 86'400'000LL;
  std::string line = R"({"type":"session","version":3,"id":")" + id + R"(","timestamp":")" +
                     *tarnwick::rfc3339_utc_from_ms(start) + R"(","cwd":"/home/user/.openclaw/workspace"})" + "\n";
  std::size_t bytes = line.size();
  out << line;
  // Three provider and model pairs, two of them the same model id under different providers, so
  // grouping by provider and model gives three keys.
  static const char* const k_models[][2] = {
      {"openai", "gpt-4o"}, {"anthropic", "claude-sonnet-4-5"}, {"relay", "gpt-4o"}};
  // Odd i are user turns, even i assistant turns with usage; the returned byte count adds up every
  // line written, header included.
  for (int i = 1; i < k_lines; ++i) {
    const std::string at = *tarnwick::rfc3339_utc_from_ms(start + i * 60'000LL);
    Json m = {{"type", "message"},
              {"id", id + "-" + std::to_string(i)},
              {"parentId", id + "-" + std::to_string(i - 1)},
              {"timestamp", at}};
    if (i % 2 == 1) {
      // One long paste per file.
      const std::string text =
          i == 1 ? std::string(100 * 1024, 'p') : "问题 " + std::to_string(i) + std::string(160, 'q');
      m["message"] = {
          {"role", "user"}, {"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"timestamp", start + i}};
    } else {
      // As i steps by 2, (n + i) % 3 still cycles through all three pairs, so every file uses all
      // three models.
      const auto& model = k_models[(n + i) % 3];
      // Token counts grow with i: i = 2 gives input 1202, output 302 and totalTokens 1504.
      Json usage = {
          {"input", 1200 + i}, {"output", 300 + i}, {"cacheRead", 0}, {"cacheWrite", 0}, {"totalTokens", 1500 + 2 * i}};
      // Only every fourth line (i % 4 == 0) carries an explicit cost; the other assistant lines
      // have usage without cost.
      if (i % 4 == 0) usage["cost"] = {{"input", 0.0036}, {"output", 0.0045}, {"total", 0.0081}};
      m["message"] = {{"role", "assistant"},
                      {"content", Json::array({{{"type", "text"}, {"text", std::string(220, 'a')}}})},
                      {"api", "openai-completions"},
                      {"provider", model[0]},
                      {"model", model[1]},
                      {"usage", usage},
                      {"stopReason", "stop"},
                      {"timestamp", start + i}};
    }
    line = m.dump() + "\n";
    bytes += line.size();
    out << line;
  }
  return bytes;
}

}  // namespace

int main() {
  tarnwick::log::init(std::string("off"), std::nullopt);
  const char* tool = std::getenv("TARNWICK_INVOKE");
  std::string tmpl = "/tmp/tarnwick-cost-bench-XXXXXX";
  if (tool == nullptr || ::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path home = tmpl;
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  fs::create_directories(sessions);
  // A minimal openclaw.json with one priced model, written into the scratch home before the
  // transcripts.
  std::ofstream(home / ".openclaw/openclaw.json")
      << R"({"models":{"providers":{"openai":{"models":[{"id":"gpt-4o","cost":{"input":2.5,"output":10}}]}}}})";
  std::size_t total = 0;
  // Every transcript path is appended to jq's arguments, so one jq run reads all 1,000 files.
  std::vector<std::string> jq = {"jq", "-R", "-n", k_jq};
  const std::int64_t now = tarnwick::now_ms();
  for (int n = 0; n < k_files; ++n) {
    const fs::path path = sessions / ("s" + std::to_string(n) + ".jsonl");
    total += write_transcript(path, n, now);
    jq.push_back(path.string());
  }
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  const Json args = {{"period", "month"}};

  bool ok = true;
  // Both read the files from the page cache: jq first, then ours.
  const ProgramRun jq_run = run_program(jq, home);
  // Each side runs once as a process of its own, and the two results clear ok if either fails.
  const ProgramRun our_run = run_program({tool, "get_cost_summary", args.dump()}, home);
  ok &= jq_run.ok && our_run.ok;

  tarnwick::testing::AppDispatcher invoke;
  // Kept sums are cleared first, so the first in-process call reads every file; the second then
  // runs on unchanged files.
  tarnwick::cost::forget_scanned_transcripts();
  auto t0 = Clock::now();
  const auto first = invoke("get_cost_summary", args);
  const double first_ms = millis(Clock::now() - t0);
  t0 = Clock::now();
  const auto second = invoke("get_cost_summary", args);
  const double second_ms = millis(Clock::now() - t0);
  // One transcript grows by a line: only it is read again.
  std::ofstream(sessions / "s7.jsonl", std::ios::app)
      << R"({"type":"message","timestamp":")" << *tarnwick::rfc3339_utc_from_ms(now)
      << R"(","message":{"role":"assistant","provider":"openai","model":"gpt-4o","usage":{"input":1,"output":1}}})"
      << "\n";
  t0 = Clock::now();
  const auto third = invoke("get_cost_summary", args);
  const double third_ms = millis(Clock::now() - t0);
  // A further scan of the folder reports how many files it read and how many it reused, printed at
  // the end.
  const auto rescanned = tarnwick::cost::scan_sessions_folder(tarnwick::chat::sessions_dir());
  // ok also needs all three replies and the first two to agree on totalCost and topModels; the
  // third is not compared because s7 has grown.
  ok &= first.has_value() && second.has_value() && third.has_value() &&
        (*first)["totalCost"] == (*second)["totalCost"] && (*first)["topModels"] == (*second)["topModels"];

  // MiB written: the summed bytes from write_transcript divided by 1,048,576.
  const double mib = static_cast<double>(total) / (1 << 20);
  std::printf("get_cost_summary, period month: %d transcripts x %d lines, %.1f MiB, longest line 100 KiB\n", k_files,
              k_lines, mib);
  std::printf("  sessions %s, tokens %s\n", first ? (*first)["sessionCount"].dump().c_str() : "-",
              first ? (*first)["totalTokens"].dump().c_str() : "-");
  std::printf("  %-52s %10s %14s\n", "", "ms", "peak RSS MiB");
  std::printf("  %-52s %10.1f %14.1f\n", "tarnwick-invoke (a program of its own, first call)", our_run.ms,
              our_run.max_rss_kib / 1024.0);
  std::printf("  %-52s %10.1f %14.1f\n", "jq, usage grouped by model", jq_run.ms, jq_run.max_rss_kib / 1024.0);
  // Speed-up is jq's time over ours, so a value above 1 means ours was faster.
  std::printf("  %-52s %10.2f\n", "jq / ours (speed-up)", jq_run.ms / our_run.ms);
  std::printf("  %-52s %10.1f\n", "in process: first call (every file read)", first_ms);
  std::printf("  %-52s %10.1f\n", "in process: second call (unchanged, kept sums)", second_ms);
  std::printf("  %-52s %10.1f\n", "in process: one file grew (it alone is read)", third_ms);
  // The kept sums' speed-up: first call's time over the second's.
  std::printf("  %-52s %10.1f\n", "first / second (speed-up of the kept sums)", first_ms / second_ms);
  std::printf("  (a last scan read %zu and reused %zu files)\n", rescanned.read, rescanned.reused);

  ::setenv("HOME", old_home.c_str(), 1);
  std::error_code ec;
  // The scratch home is removed after HOME is restored; a failed removal does not change the exit
  // status.
  fs::remove_all(home, ec);
  return ok ? 0 : 1;
}
