// get_service_status with a real gateway up, beside `openclaw gateway status`
// on the same gateway. Starts the gateway in a scratch home on port 18789 and
// stops it by pid at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gateway/service_status.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "shell/runners.h"
#include "stats.h"
#include "support/invoke.h"
#include "util/log.h"

using tarnwick::bench::median;
using tarnwick::bench::percentile;
using tarnwick::bench::timed_ms;

int main() {
  namespace testing = tarnwick::testing;
  using tarnwick::Json;
  namespace log = tarnwick::log;
  namespace gateway = tarnwick::gateway;
  namespace platform = tarnwick::platform;
  log::init(std::string("off"), std::nullopt);
  const auto peers = testing::find_peers();
  if (!peers) {
    std::fprintf(stderr, "OpenClaw test peer not installed (run scripts/setup.sh)\n");
    return 1;
  }
  testing::PortLock lock;
  // A connect that succeeds within 200 ms means something already listens on 18789, so the
  // benchmark stops rather than timing another program's gateway.
  if (platform::connect_loopback(18789, std::chrono::milliseconds(200))) {
    std::fprintf(stderr, "port 18789 is taken by another program\n");
    return 1;
  }
  int rc = 0;
  {
    testing::ScratchHome home;
    testing::install_peers(home, *peers);
    if (auto err = testing::configure_gateway()) {
      std::fprintf(stderr, "%s\n", err->c_str());
      return 1;
    }
    // If start_service fails, the processes running under the scratch home are ended before
    // exiting.
    testing::AppDispatcher invoke;
    const auto started = invoke("start_service");
    if (!started) {
      std::fprintf(stderr, "start_service: %s\n", started.error().c_str());
      testing::end_processes_with_home(home.path());
      return 1;
    }
    bool all_running = true;
    // Each of the 300 runs ANDs its "running" flag into all_running, so a single run that sees the
    // gateway down fails the benchmark.
    const auto ours = timed_ms(300, [&] { all_running &= invoke("get_service_status")->at("running").get<bool>(); });
    // The same query without the dispatcher, so the two rows differ by the dispatch cost.
    const auto query = timed_ms(300, [&] { all_running &= gateway::query_service_status().running; });
    bool tool_ok = true;
    const auto tool = timed_ms(3, [&] { tool_ok &= tarnwick::shell::run_openclaw({"gateway", "status"}).has_value(); });
    (void)invoke("stop_service");
    // The stop_service result is ignored; this call then ends whatever still runs under the
    // scratch home.
    testing::end_processes_with_home(home.path());

    std::printf("%-44s %10s %10s %6s\n", "gateway status, gateway up", "median ms", "p99 ms", "runs");
    // With 300 samples, p99 is rank 0.99 × 299 = 296.01, rounded down to 296.
    std::printf("%-44s %10.3f %10.3f %6zu\n", "get_service_status (dispatcher)", median(ours), percentile(ours, 0.99),
                ours.size());
    std::printf("%-44s %10.3f %10.3f %6zu\n", "status query alone", median(query), percentile(query, 0.99),
                query.size());
    // With 3 samples, percentile 1.0 is rank 1.0 × 2 = 2, the slowest run, shown in the p99
    // column.
    std::printf("%-44s %10.1f %10.1f %6zu\n", "openclaw gateway status", median(tool), percentile(tool, 1.0),
                tool.size());
    std::printf("%-44s %10.0fx\n", "ratio (openclaw / get_service_status)", median(tool) / median(ours));
    // The table is printed even on failure; only the exit code reports it.
    if (!all_running || !tool_ok) {
      std::fprintf(stderr, "a status call did not see the gateway running, or the tool failed\n");
      rc = 1;
    }
  }
  return rc;
}
