// Dispatch round trip and child start cost.
//   1. get_app_version through decode, worker pool and reply: median and p99.
//   2. The same with 8 callers at once: requests per second.
//   3. run_bash("true") beside a plain fork+exec of /bin/sh -c true.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "shell/runners.h"
#include "stats.h"
#include "support/invoke.h"
#include "util/log.h"

namespace {

using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::micros;
using tarnwick::bench::percentile;

// Baseline for a child start: fork, have the child replace itself with /bin/sh -c true, and wait
// for it to exit, so each call covers the child's whole life. The child reaches _exit(127) only if
// execl fails, which keeps a failed child from running on into the benchmark loop.
void fork_exec_true() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The status is never inspected; waitpid is there to reap the child, so none of the 500 children
  // is left as a zombie.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

int main() {
  tarnwick::log::init(std::string("error"), std::nullopt);
  tarnwick::testing::AppDispatcher app;

  constexpr int k_calls = 20000;
  std::vector<double> lat;
  lat.reserve(k_calls);
  // 1000 untimed calls come first, so start-up work in the dispatcher and its pool does not land
  // in the timed samples.
  for (int i = 0; i < 1000; ++i) app("get_app_version");  // warm-up
  for (int i = 0; i < k_calls; ++i) {
    const auto t0 = Clock::now();
    app("get_app_version");
    // One sample per call, in microseconds; the 20000 samples feed both the median and the p99.
    lat.push_back(micros(Clock::now() - t0));
  }

  constexpr int k_callers = 8;
  constexpr int k_per_caller = 10000;
  // The clock starts before any thread is created, so thread start and join are part of the
  // measured span.
  const auto t0 = Clock::now();
  std::vector<std::thread> callers;
  for (int c = 0; c < k_callers; ++c) {
    // All 8 threads capture app by reference and call one shared dispatcher at once.
    callers.emplace_back([&] {
      for (int i = 0; i < k_per_caller; ++i) app("get_app_version");
    });
  }
  for (auto& t : callers) t.join();
  // For example, 8 × 10000 = 80000 requests finishing in 0.4 s gives 200000 requests/s.
  const double rps = k_callers * k_per_caller / std::chrono::duration<double>(Clock::now() - t0).count();

  constexpr int k_children = 500;
  // Returns the mean microseconds per child over k_children calls, not a median, so one slow child
  // raises the figure.
  auto time_loop = [](auto&& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < k_children; ++i) fn();
    return micros(Clock::now() - start) / k_children;
  };
  const double ours = time_loop([] { static_cast<void>(tarnwick::shell::run_bash("true")); });
  const double plain = time_loop(fork_exec_true);

  std::printf("%-44s %12s\n", "measure", "value");
  std::printf("%-44s %12.1f\n", "dispatch round trip median (us)", median(lat));
  std::printf("%-44s %12.1f\n", "dispatch round trip p99 (us)", percentile(lat, 0.99));
  std::printf("%-44s %12.0f\n", "requests/s with 8 callers", rps);
  std::printf("%-44s %12.1f\n", "run_bash(\"true\") per child (us)", ours);
  std::printf("%-44s %12.1f\n", "fork+exec /bin/sh -c true per child (us)", plain);
  // A ratio above 1 means run_bash costs more per child than a plain fork and exec.
  std::printf("%-44s %12.2f\n", "child start ratio (ours / fork+exec)", ours / plain);
  return 0;
}
