// What the window costs while it sits idle on the dashboard with a real
// gateway running (its status poll every 3 s, its log poll every 2 s and the
// frame's own poll), beside what a user would otherwise keep open: OpenClaw's
// own web console in a bare WebKitGTK window. Both run at once under our own
// Xvfb, each with its WebKit processes:
//   - CPU time over 60 s (from minute 1 to minute 2) as a share of one core,
//     with the children that Tarnwick's commands ran and reaped;
//   - PSS after 1 and after 10 minutes (a poll that leaks shows as growth).
// Goals: under 2 % of one core; PSS after 10 minutes within 5 % of minute 1.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "stats.h"
#include "window_stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "window/harness.h"

namespace fs = std::filesystem;
using namespace tarnwick;
using namespace std::chrono_literals;
using tarnwick::bench::Clock;

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// A window program and its WebKit processes.
class Watched {
 public:
  Watched(const std::string& program, std::vector<std::string> args, std::vector<platform::EnvChange> env) {
    platform::SpawnSpec launch{program, std::move(args), std::move(env)};
    launch.stdout_file = "/dev/null";
    launch.stderr_file = "/dev/null";
    auto child = platform::spawn(launch);
    if (!child) throw std::runtime_error("cannot start " + program + ": " + child.error().text);
    m_pid = child->pid;
  }
  ~Watched() {
    ::kill(m_pid, SIGTERM);
    platform::wait_child(m_pid);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  double pss_mib() const { return bench::window_memory(m_pid).pss_mib; }
  // CPU seconds of the window's processes, and of the children the program reaped.
  bench::CpuSeconds cpu_seconds() const { return bench::window_cpu(m_pid); }

 private:
  pid_t m_pid = -1;
};

struct Figures {
  double cpu_share = 0;       // of one core, in percent
  double children_share = 0;  // of which the reaped children
  double pss_1 = 0;
  double pss_10 = 0;
};

}  // namespace

int main() {
  const fs::path build = env_or("TARNWICK_BUILD_DIR", fs::current_path().string());
  const std::string tarnwick = env_or("TARNWICK_BINARY", (build / "tarnwick").string());
  const std::string bare = (build / "window_bare").string();
  const auto peers = tarnwick::testing::find_peers();
  if (!peers) {
    fmt::print("dashboard idle cost: skipped, the OpenClaw test peer is not installed (run scripts/setup.sh)\n");
    return 0;
  }
  try {
    tarnwick::testing::PortLock lock;
    if (platform::connect_loopback(18789, 200ms)) {
      fmt::print("dashboard idle cost: skipped, port 18789 is taken by another program\n");
      return 0;
    }
    tarnwick::testing::ScratchHome home;
    tarnwick::testing::install_peers(home, *peers);
    if (auto err = tarnwick::testing::configure_gateway()) throw std::runtime_error(*err);
    tarnwick::testing::AppDispatcher app;
    const Reply started = app("start_service");
    if (!started) throw std::runtime_error("the gateway did not start: " + started.error());
    const Reply console = app("get_openclaw_dashboard_url");
    const std::string console_url = console && console->is_string() ? console->get<std::string>() : "http://127.0.0.1:18789/";

    tarnwick::testing::VirtualDisplay display(fs::temp_directory_path() / "tarnwick-idle-bench-xvfb.log");
    auto env_for = [&](const std::string& sub) {
      const fs::path data = home.path() / sub;
      return std::vector<platform::EnvChange>{{"DISPLAY", display.name()},
                                              {"HOME", home.path().string()},
                                              {"PATH", std::getenv("PATH")},
                                              {"XDG_DATA_HOME", (data / "data").string()},
                                              {"XDG_CACHE_HOME", (data / "cache").string()},
                                              {"XDG_CONFIG_HOME", (data / "config").string()},
                                              {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                              {"http_proxy", "http://127.0.0.1:9"},
                                              {"https_proxy", "http://127.0.0.1:9"},
                                              {"no_proxy", "127.0.0.1,localhost"},
                                              {"TARNWICK_LOG", "warn"}};
    };
    // The update check asks npm: answered on the spot, nothing reaches the registry.
    const fs::path npm = home.path() / ".local/bin/npm";
    fs::remove(npm);
    tarnwick::testing::write_text(npm, "#!/bin/sh\n[ \"$1\" = view ] && { echo '\"2026.3.13\"'; exit 0; }\nexit 1\n");
    fs::permissions(npm, fs::perms::owner_all);

    Watched ours(tarnwick, {}, env_for("tarnwick"));
    Watched theirs(bare, {console_url}, env_for("bare"));
    const auto t0 = Clock::now();
    std::this_thread::sleep_until(t0 + 60s);
    Figures f[2];
    const Watched* both[2] = {&ours, &theirs};
    bench::CpuSeconds cpu_start[2];
    for (int i = 0; i < 2; ++i) {
      f[i].pss_1 = both[i]->pss_mib();
      cpu_start[i] = both[i]->cpu_seconds();
    }
    const auto c0 = Clock::now();
    std::this_thread::sleep_until(t0 + 120s);
    const double wall = std::chrono::duration<double>(Clock::now() - c0).count();
    for (int i = 0; i < 2; ++i) {
      const auto end = both[i]->cpu_seconds();
      f[i].cpu_share = 100.0 * ((end.own - cpu_start[i].own) + (end.children - cpu_start[i].children)) / wall;
      f[i].children_share = 100.0 * (end.children - cpu_start[i].children) / wall;
    }
    std::this_thread::sleep_until(t0 + 600s);
    for (int i = 0; i < 2; ++i) f[i].pss_10 = both[i]->pss_mib();

    const bool running = app("get_service_status").value_or(Json::object()).value("running", false);
    fmt::print("{:<46} {:>14} {:>16} {:>17} {:>9}\n", "idle, gateway running (one run, both at once)", "CPU (% core)",
               "PSS 1 min (MiB)", "PSS 10 min (MiB)", "growth");
    const char* names[2] = {"Tarnwick, dashboard shown", "bare WebKitGTK window, OpenClaw's console"};
    for (int i = 0; i < 2; ++i) {
      fmt::print("{:<46} {:>14.2f} {:>16.1f} {:>17.1f} {:>8.1f}%\n", names[i], f[i].cpu_share, f[i].pss_1, f[i].pss_10,
                 100.0 * (f[i].pss_10 - f[i].pss_1) / f[i].pss_1);
    }
    fmt::print("{:<46} {:>14.2f}\n", "  of Tarnwick's: children its commands ran", f[0].children_share);
    fmt::print("goals: CPU under 2 % of one core, PSS growth within 5 %; gateway still running at the end: {}\n",
               running ? "yes" : "NO");
    (void)app("stop_service");
    tarnwick::testing::end_processes_with_home(home.path());
  } catch (const std::exception& e) {
    fmt::print(stderr, "dashboard idle benchmark failed: {}\n", e.what());
    return 1;
  }
  return 0;
}
