// The window beside a bare WebKitGTK window (bench/window_bare.cpp), in one run
// under our own Xvfb:
//   - start to first paint of the page, median of 10 cold starts, each in a
//     fresh HOME: the page reports two frames after its load event, with the
//     moment its first content was painted (Paint Timing), through the bridge;
//     both moments are counted from the program's start;
//   - memory after the page has loaded: PSS of the program plus WebKit's web
//     and network processes (all its descendants);
//   - the same memory under WebDriver (which the next figure needs): once the
//     frame is shown, and again after every page has been opened once, median
//     of 10 starts;
//   - bridge round trip of get_app_version from the page, 10,000 calls;
//   - size of the stripped executable with its embedded files.
// The bare window is measured with compositing on and off
// (WEBKIT_DISABLE_COMPOSITING_MODE=1); Tarnwick turns it off itself.
// With TARNWICK_BEFORE naming an earlier build's executable (or several,
// separated by ':'), that build is measured beside this one, start for start,
// and both are printed.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/process.h"
#include "port/gateway_home.h"
#include "stats.h"
#include "window/harness.h"
#include "window_stats.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::Memory;
using tarnwick::bench::percentile;
using tarnwick::bench::window_memory;

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

struct Start {
  double first_paint_ms = 0;
  double page_ms = 0;     // of which the page itself, from its navigation to its first frame
  double content_ms = 0;  // start to the first contentful paint; 0 when the page did not say
  double pss_mib = 0;
  double uss_mib = 0;
};

// One cold start: fresh HOME, start, wait for the marker line on stderr, wait a
// second for the page to settle, sum PSS, stop by pid.
Start cold_start(const std::string& program, const std::vector<std::string>& args, const std::string& marker,
                 const std::string& display, bool compositing) {
  const fs::path home = fs::temp_directory_path() / fmt::format("tarnwick-bench-{}", ::getpid());
  fs::remove_all(home);
  fs::create_directories(home);
  platform::SpawnSpec launch{program, args};
  launch.env = {{"DISPLAY", display},
                {"HOME", home.string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                {"http_proxy", "http://127.0.0.1:9"},
                {"https_proxy", "http://127.0.0.1:9"},
                {"TARNWICK_LOG", "warn,tarnwick::webview=debug"},
                {"WEBKIT_DISABLE_COMPOSITING_MODE", compositing ? std::optional<std::string>() : std::string("1")}};
  const auto t0 = Clock::now();
  auto child = platform::spawn(launch);
  if (!child) {
    throw std::runtime_error("cannot start " + program + ": " + child.error().text);
  }
  std::string buffer;
  char chunk[4096];
  Start s;
  bool seen = false;
  while (!seen) {
    const ssize_t n = ::read(child->err_fd, chunk, sizeof(chunk));
    if (n <= 0) {
      break;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    seen = buffer.find(marker) != std::string::npos;
  }
  s.first_paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (const auto at = buffer.find(marker + " ("); at != std::string::npos) {
    s.page_ms = std::atof(buffer.c_str() + at + marker.size() + 2);
    constexpr std::string_view k_content = "its first content at ";
    if (const auto c = buffer.find(k_content, at); c != std::string::npos) {
      const double content = std::atof(buffer.c_str() + c + k_content.size());
      s.content_ms = content >= 0 ? s.first_paint_ms - s.page_ms + content : 0;
    }
  }
  // Keep draining its output while it settles.
  std::thread drain([fd = child->err_fd] {
    char b[4096];
    while (::read(fd, b, sizeof(b)) > 0) {
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Memory m = window_memory(child->pid);
  s.pss_mib = m.pss_mib;
  s.uss_mib = m.uss_mib;
  ::kill(child->pid, SIGTERM);
  platform::wait_child(child->pid);
  drain.join();
  if (child->out_fd >= 0) {
    ::close(child->out_fd);
  }
  ::close(child->err_fd);
  fs::remove_all(home);
  if (!seen) {
    throw std::runtime_error(program + " never reported its first frame");
  }
  return s;
}

struct PagesPss {
  double at_start = 0;
  double after_pages = 0;
  double content_ms = 0;  // the page's first contentful paint, after its navigation began
};

// One start under WebDriver: PSS a second after the frame is shown, then
// again a second after every page (the debug pages too) has been opened once.
PagesPss pss_through_pages() {
  tarnwick::testing::WindowSession s("bench-pages");
  if (!s.wait_for("return performance.getEntriesByName('frame-shown').length > 0", std::chrono::seconds(15))) {
    throw std::runtime_error("the frame was not shown within 15 s");
  }
  pid_t program = -1;
  for (const pid_t pid : tarnwick::testing::processes_with_home(s.home())) {
    if (tarnwick::testing::proc_text(pid, "comm") == "tarnwick\n") {
      program = pid;
    }
  }
  if (program < 0) {
    throw std::runtime_error("the program's process was not found");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  PagesPss out;
  out.at_start = window_memory(program).pss_mib;
  out.content_ms = s.execute(R"JS(
    const p = performance.getEntriesByName('first-contentful-paint')[0];
    return p ? p.startTime : -1;
  )JS")
                       .get<double>();
  if (!tarnwick::testing::show_debug_pages(s)) {
    throw std::runtime_error("the debug pages were not listed");
  }
  for (const std::string& id : tarnwick::testing::sidebar_pages(s)) {
    if (!tarnwick::testing::open_page(s, id)) {
      throw std::runtime_error("the page " + id + " did not open");
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  out.after_pages = window_memory(program).pss_mib;
  return out;
}

std::uintmax_t stripped_size(const fs::path& program) {
  const fs::path copy = fs::temp_directory_path() / fmt::format("tarnwick-bench-strip-{}", ::getpid());
  auto r = platform::run_captured(platform::SpawnSpec{"strip", {"-o", copy.string(), program.string()}});
  if (!r || !r->status.success()) {
    return 0;
  }
  const auto size = fs::file_size(copy);
  fs::remove(copy);
  return size;
}

}  // namespace

// The builds measured: this one, and an earlier one (TARNWICK_BEFORE) beside it
// when given, so that a change is judged in one run, on one machine load.
struct Build {
  std::string name;
  std::string program;
};

int main() {
  const fs::path build = env_or("TARNWICK_BUILD_DIR", fs::current_path().string());
  const std::string tarnwick = env_or("TARNWICK_BINARY", (build / "tarnwick").string());
  const std::string bare = (build / "window_bare").string();
  std::vector<Build> builds;
  // Several earlier builds are separated by ':'; each is named after its folder.
  const std::string before = env_or("TARNWICK_BEFORE", "");
  for (std::size_t at = 0; at < before.size();) {
    const std::size_t end = std::min(before.find(':', at), before.size());
    const fs::path path = fs::absolute(before.substr(at, end - at));
    builds.push_back(
        {std::string(before.find(':') == std::string::npos ? "before" : path.parent_path().filename().string()),
         path.string()});
    at = end + 1;
  }
  for (Build& b : builds) {
    b.name = "Tarnwick " + b.name;
  }
  builds.push_back({builds.empty() ? "Tarnwick" : "Tarnwick after", fs::absolute(tarnwick).string()});
  constexpr int k_starts = 10;
  try {
    tarnwick::testing::VirtualDisplay display(fs::temp_directory_path() / "tarnwick-bench-xvfb.log");
    struct Samples {
      std::vector<double> paint, page, content, pss, uss;
    };
    struct Row {
      std::string name;
      double paint = 0;
      double pss = 0;
      double page = 0;
      double content = 0;
      double uss = 0;
    };
    // The programs take turns, start after start, so that a change in the
    // machine's load falls on all of them alike.
    struct Program {
      std::string name;
      std::string path;
      std::string marker;
      bool compositing;
      Samples samples;
    };
    std::vector<Program> programs = {
        {"bare WebKitGTK window, compositing on", bare, "first-frame", true, {}},
        {"bare WebKitGTK window, compositing off", bare, "first-frame", false, {}},
    };
    // Tarnwick sets the hardware-acceleration policy "never" itself.
    for (const Build& b : builds) {
      programs.push_back({b.name + " (compositing off)", b.program, "the page painted its first frame", true, {}});
    }
    for (int i = 0; i < k_starts; ++i) {
      for (Program& p : programs) {
        const Start s = cold_start(p.path, {}, p.marker, display.name(), p.compositing);
        p.samples.paint.push_back(s.first_paint_ms);
        p.samples.page.push_back(s.page_ms);
        p.samples.pss.push_back(s.pss_mib);
        p.samples.content.push_back(s.content_ms);
        p.samples.uss.push_back(s.uss_mib);
      }
    }
    std::vector<Row> rows;
    for (const Program& p : programs) {
      rows.push_back({p.name, median(p.samples.paint), median(p.samples.pss), median(p.samples.page),
                      median(p.samples.content), median(p.samples.uss)});
    }
    fmt::print("{:<42} {:>18} {:>18} {:>14} {:>14}\n", "window (median of 10 cold starts)", "loaded +2 frames",
               "first content (ms)", "PSS (MiB)", "USS (MiB)");
    for (const Row& r : rows) {
      fmt::print("{:<42} {:>18.1f} {:>18.1f} {:>14.1f} {:>14.1f}\n", r.name, r.paint, r.content, r.pss, r.uss);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (std::size_t b = 0; b < builds.size(); ++b) {
      const Row& own = rows[2 + b];
      fmt::print("{:<42} {:>18.1f}\n", "  of which " + builds[b].name + "'s page", own.page);
      for (const int floor : {1, 0}) {
        fmt::print("{:<42} {:>17.2f}x {:>17.2f}x {:>13.2f}x {:>13.2f}x\n",
                   fmt::format("  {} / bare, compositing {}", builds[b].name, floor == 1 ? "off" : "on"),
                   ratio(own.paint, rows[floor].paint), ratio(own.content, rows[floor].content),
                   ratio(own.pss, rows[floor].pss), ratio(own.uss, rows[floor].uss));
      }
    }
    fmt::print("{:<42} {:>17}x {:>18} {:>13}x\n", "  goal, / bare, compositing off", "1.15", "", "1.20");

    // Under WebDriver, the builds again taking turns.
    struct Driven {
      std::vector<double> frame, pages, content;
    };
    std::vector<Driven> driven(builds.size());
    for (int i = 0; i < k_starts; ++i) {
      for (std::size_t b = 0; b < builds.size(); ++b) {
        ::setenv("TARNWICK_BINARY", builds[b].program.c_str(), 1);
        const PagesPss p = pss_through_pages();
        driven[b].frame.push_back(p.at_start);
        driven[b].pages.push_back(p.after_pages);
        driven[b].content.push_back(p.content_ms);
      }
    }
    ::setenv("TARNWICK_BINARY", tarnwick.c_str(), 1);
    fmt::print("\n{:<42} {:>12} {:>12} {:>12} {:>12} {:>12}\n", "under WebDriver (median of 10), PSS MiB",
               "frame shown", "every page", "/ frame", "/ bare, off", "content ms");
    for (std::size_t b = 0; b < builds.size(); ++b) {
      const double frame = median(driven[b].frame);
      const double pages = median(driven[b].pages);
      fmt::print("{:<42} {:>12.1f} {:>12.1f} {:>11.2f}x {:>11.2f}x {:>12.1f}\n", builds[b].name, frame, pages,
                 ratio(pages, frame), ratio(pages, rows[1].pss), median(driven[b].content));
    }
    fmt::print("{:<42} {:>12} {:>12} {:>11}x\n", "  goal", "", "", "1.60");

    // Bridge round trip from the page.
    tarnwick::testing::WindowSession session("bench");
    session.wait_for("return document.readyState === 'complete' && !!window.__TARNWICK_INTERNALS__");
    const Json times = session.execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      (async () => {
        const b = window.__TARNWICK_INTERNALS__;
        // The page's clock moves in 1 ms steps: time batches of 10 calls.
        const out = [];
        const start = performance.now();
        for (let i = 0; i < 1000; i++) {
          const t = performance.now();
          for (let j = 0; j < 10; j++) await b.invoke("get_app_version", {});
          out.push((performance.now() - t) / 10);
        }
        out.push(performance.now() - start);
        return out;
      })().then(done, (e) => done(String(e)));
    )JS");
    std::vector<double> calls = times.get<std::vector<double>>();
    const double total_ms = calls.back();
    calls.pop_back();
    fmt::print("\n{:<42} {:>12} {:>12} {:>14}\n", "bridge round trip (get_app_version)", "median (ms)", "p99 (ms)",
               "calls/s");
    fmt::print("{:<42} {:>12.3f} {:>12.3f} {:>14.0f}\n", "10,000 calls (per call, batches of 10)", median(calls),
               percentile(calls, 0.99), 10000.0 / (total_ms / 1000.0));

    fmt::print("\n{:<42} {:>14}\n", "stripped executable", "bytes");
    fmt::print("{:<42} {:>14}\n", "bare WebKitGTK window", stripped_size(bare));
    for (const Build& b : builds) {
      fmt::print("{:<42} {:>14}\n", b.name + " with its embedded files", stripped_size(b.program));
    }
  } catch (const std::exception& e) {
    std::cerr << "window_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
