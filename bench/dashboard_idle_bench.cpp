// What the window costs while it sits idle on the dashboard with a real
// gateway running (its status poll every 3 s, its log poll every 2 s and the
// frame's own poll), beside what a user would otherwise keep open: OpenClaw's
// own web console in a bare WebKitGTK window, under our own Xvfb, each with
// its WebKit processes. Each program given (TARNWICK_BEFORE_BINARY, an earlier
// build, then this build's) runs in turn, the bare window throughout:
//   - CPU time over 60 s (from minute 1 to minute 2) as a share of one core,
//     with the children that Tarnwick's commands ran and reaped;
//   - then minimised (its window unmapped, as a window manager does; without
//     one GTK takes that for iconified) and measured again over 60 s;
//   - PSS at minute 1 and at the end of its turn (a poll that leaks shows as
//     growth).
// Goals: under 2 % of one core shown, under 0.5 % minimised; PSS growth within 5 %.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "window/harness.h"
#include "window_stats.h"

// Last: Xlib defines short macros (None, Success, Bool).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
  pid_t pid() const { return m_pid; }
  // CPU seconds of the window's processes, and of the children the program reaped.
  bench::CpuSeconds cpu_seconds() const { return bench::window_cpu(m_pid); }

 private:
  pid_t m_pid = -1;
};

struct Figures {
  double cpu_share = 0;       // of one core, in percent
  double children_share = 0;  // of which the reaped children
  double minimised_share = 0;
  double pss_1 = 0;
  double pss_10 = 0;
};

// Unmaps the top-level windows of process `pid` on `display` (found by their
// _NET_WM_PID), as a window manager does when it minimises one. The number unmapped.
int unmap_windows_of(const std::string& display, pid_t pid) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 0;
  const Atom wm_pid = XInternAtom(x, "_NET_WM_PID", True);
  int unmapped = 0;
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  if (wm_pid != None && XQueryTree(x, DefaultRootWindow(x), &root_ret, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
              Success &&
          data != nullptr && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(x, children[i], &attrs) != 0 && attrs.map_state == IsViewable) {
          XUnmapWindow(x, children[i]);
          ++unmapped;
        }
      }
      if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
  }
  XSync(x, False);
  XCloseDisplay(x);
  return unmapped;
}

double share(double seconds, double wall) { return 100.0 * seconds / wall; }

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
    const dispatch::CommandReply started = app("start_service");
    if (!started) throw std::runtime_error("the gateway did not start: " + started.error());
    const dispatch::CommandReply console = app("get_openclaw_dashboard_url");
    const std::string console_url =
        console && console->is_string() ? console->get<std::string>() : "http://127.0.0.1:18789/";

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

    std::vector<std::pair<std::string, std::string>> programs;
    if (const std::string before = env_or("TARNWICK_BEFORE_BINARY", ""); !before.empty()) {
      programs.emplace_back("Tarnwick before", before);
    }
    programs.emplace_back("Tarnwick", tarnwick);
    Watched theirs(bare, {console_url}, env_for("bare"));
    std::vector<Figures> f(programs.size() + 1);
    Figures& bare_f = f.back();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      Watched ours(programs[i].second, {}, env_for("tarnwick" + std::to_string(i)));
      const auto t0 = Clock::now();
      std::this_thread::sleep_until(t0 + 60s);
      f[i].pss_1 = ours.pss_mib();
      auto start = ours.cpu_seconds();
      const auto bare_start = theirs.cpu_seconds();
      if (i == 0) bare_f.pss_1 = theirs.pss_mib();
      auto c0 = Clock::now();
      std::this_thread::sleep_until(t0 + 120s);
      double wall = std::chrono::duration<double>(Clock::now() - c0).count();
      auto end = ours.cpu_seconds();
      f[i].cpu_share = share((end.own - start.own) + (end.children - start.children), wall);
      f[i].children_share = share(end.children - start.children, wall);
      if (i == 0) {
        const auto bare_end = theirs.cpu_seconds();
        bare_f.cpu_share = share(bare_end.own - bare_start.own, wall);
      }
      // Minimised: a few seconds to settle, then 60 s.
      if (unmap_windows_of(display.name(), ours.pid()) == 0)
        fmt::print(stderr, "{}: no window to minimise\n", programs[i].first);
      std::this_thread::sleep_until(t0 + 130s);
      start = ours.cpu_seconds();
      c0 = Clock::now();
      std::this_thread::sleep_until(t0 + 190s);
      wall = std::chrono::duration<double>(Clock::now() - c0).count();
      end = ours.cpu_seconds();
      f[i].minimised_share = share((end.own - start.own) + (end.children - start.children), wall);
      f[i].pss_10 = ours.pss_mib();
    }
    bare_f.pss_10 = theirs.pss_mib();

    const bool running = app("get_service_status").value_or(Json::object()).value("running", false);
    fmt::print("{:<46} {:>12} {:>12} {:>10} {:>12} {:>12} {:>8}\n", "idle, gateway running (one run)", "shown (%)",
               "minimised", "children", "PSS 1 (MiB)", "PSS end", "growth");
    for (std::size_t i = 0; i < f.size(); ++i) {
      const bool is_bare = i == programs.size();
      const std::string name =
          is_bare ? "bare WebKitGTK window, OpenClaw's console" : programs[i].first + ", dashboard";
      fmt::print("{:<46} {:>12.2f} {:>12} {:>10} {:>12.1f} {:>12.1f} {:>7.1f}%\n", name, f[i].cpu_share,
                 is_bare ? std::string("-") : fmt::format("{:.2f}", f[i].minimised_share),
                 is_bare ? std::string("-") : fmt::format("{:.2f}", f[i].children_share), f[i].pss_1, f[i].pss_10,
                 100.0 * (f[i].pss_10 - f[i].pss_1) / f[i].pss_1);
    }
    fmt::print("CPU in % of one core over 60 s; the bare window measured beside the first program's shown minute.\n");
    fmt::print(
        "goals: under 2 % shown, under 0.5 % minimised, PSS growth within 5 %; gateway still running at the end: {}\n",
        running ? "yes" : "NO");
    (void)app("stop_service");
    tarnwick::testing::end_processes_with_home(home.path());
  } catch (const std::exception& e) {
    fmt::print(stderr, "dashboard idle benchmark failed: {}\n", e.what());
    return 1;
  }
  return 0;
}
