// get_logs for the last 1,000 lines of a 1 GiB gateway log, beside
// `tail -n 1000` on the same file: time, and peak memory of each as a program
// of its own (tarnwick-invoke get_logs, and tail), with a 1 MiB log beside it
// to show that the memory does not follow the file's size. The files live in
// /tmp and are deleted at the end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "stats.h"
#include "support/invoke.h"
#include "util/log.h"

namespace {

using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::millis;
using tarnwick::bench::run_program;
using Run = tarnwick::bench::ProgramRun;

namespace fs = std::filesystem;

// A gateway-like log of about `bytes` bytes.
void write_log(const fs::path& path, std::size_t bytes) {
  fs::create_directories(path.parent_path());
  std::string block;
  for (int i = 0; block.size() < (1 << 20); ++i) {
    char line[160];
    const int n = std::snprintf(
        line, sizeof line, "2026-03-14T10:%02d:%02d.%03d+00:00 [gateway] request %07d handled in %d ms by agent main\n",
        i / 60 % 60, i % 60, i % 1000, i, i % 97);
    block.append(line, static_cast<std::size_t>(n));
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
  }
  ::close(fd);
}

using Run = tarnwick::bench::ProgramRun;
using tarnwick::bench::run_program;

}  // namespace

int main() {
  namespace testing = tarnwick::testing;
  using tarnwick::Json;
  namespace log = tarnwick::log;
  log::init(std::string("off"), std::nullopt);
  const char* tool = std::getenv("TARNWICK_INVOKE");
  std::string tmpl = "/tmp/tarnwick-logs-bench-XXXXXX";
  if (tool == nullptr || ::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path big_home = fs::path(tmpl) / "big", small_home = fs::path(tmpl) / "small";
  const fs::path big = big_home / ".openclaw/logs/gateway.log", small = small_home / ".openclaw/logs/gateway.log";
  write_log(big, std::size_t{1} << 30);
  write_log(small, std::size_t{1} << 20);
  const Json args = {{"lines", 1000}};

  std::vector<double> ours, tail;
  std::size_t lines = 0;
  {
    const auto old_home = std::getenv("HOME") ? std::string(std::getenv("HOME")) : std::string();
    ::setenv("HOME", big_home.c_str(), 1);
    testing::AppDispatcher invoke;
    (void)invoke("get_logs", args);  // the file in the page cache for both
    for (int i = 0; i < 30; ++i) {
      const auto t0 = Clock::now();
      const auto r = invoke("get_logs", args);
      ours.push_back(millis(Clock::now() - t0));
      lines = r ? r->size() : 0;
    }
    ::setenv("HOME", old_home.c_str(), 1);
  }
  for (int i = 0; i < 30; ++i) tail.push_back(run_program({"tail", "-n", "1000", big.string()}, big_home).ms);

  std::vector<std::pair<std::string, Run>> programs = {
      {"tarnwick-invoke get_logs, 1 GiB log", run_program({tool, "get_logs", args.dump()}, big_home)},
      {"tarnwick-invoke get_logs, 1 MiB log", run_program({tool, "get_logs", args.dump()}, small_home)},
      {"tail -n 1000, 1 GiB log", run_program({"tail", "-n", "1000", big.string()}, big_home)},
  };
  std::error_code ec;
  fs::remove_all(tmpl, ec);

  std::printf("%-44s %12s\n", "last 1,000 lines of a 1 GiB log", "median ms");
  std::printf("%-44s %12.3f   (%zu lines)\n", "get_logs (dispatcher, in process)", median(ours), lines);
  std::printf("%-44s %12.3f\n", "tail -n 1000 (fork, exec, run)", median(tail));
  std::printf("%-44s %12.2f\n", "ratio (get_logs / tail)", median(ours) / median(tail));
  std::printf("\n%-44s %12s %10s\n", "one program run", "peak RSS KiB", "ms");
  bool ok = lines == 1000;
  for (const auto& [name, run] : programs) {
    std::printf("%-44s %12ld %10.1f\n", name.c_str(), run.max_rss_kib, run.ms);
    ok &= run.ok;
  }
  return ok ? 0 : 1;
}
