// Interface start-up and size.
//   1. From the program's start to the frame shown (splash gone), no gateway
//      running, in the real window under Xvfb; beside it the moments the window
//      asks for the page shell and has loaded it with the script bundle, which
//      is what a bare web-view window costs before our start-up sequence runs.
//   2. The interface files as embedded (Brotli, best quality) and plain: the
//      script loaded at start (the page shell's module script and the modules
//      it preloads), and every chunk with its size.
#include <brotli/encode.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../stats.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/build_paths.h"
#include "window/harness.h"

namespace {

using tarnwick::bench::median;

namespace fs = std::filesystem;
using tarnwick::Json;
using tarnwick::testing::WindowSession;

constexpr int k_runs = 7;
constexpr double k_frame_goal_ms = 450;
constexpr double k_start_script_goal_kb = 120;

double clock_ms(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The wall-clock time (ms since the epoch) at which the process started.
double process_start_epoch_ms(pid_t pid) {
  const std::string stat = tarnwick::testing::proc_text(pid, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double start_since_boot_ms = std::stod(field) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return clock_ms(CLOCK_REALTIME) - (clock_ms(CLOCK_BOOTTIME) - start_since_boot_ms);
}

pid_t program_pid(const WindowSession& s) {
  for (const pid_t pid : tarnwick::testing::processes_with_home(s.home())) {
    if (tarnwick::testing::proc_text(pid, "comm") == "tarnwick\n") {
      return pid;
    }
  }
  throw std::runtime_error("the program's process was not found");
}

struct StartTimes {
  double window_ms;  // program start -> the web view asks for the page shell
  double shell_ms;   // program start -> page shell and script bundle loaded (DOMContentLoaded)
  double frame_ms;   // program start -> frame shown
};

StartTimes measure_start() {
  WindowSession s("frame-bench");
  if (!s.wait_for("return performance.getEntriesByName('frame-shown').length > 0", std::chrono::seconds(15))) {
    throw std::runtime_error("the frame was not shown within 15 s");
  }
  const Json t = s.execute(R"JS(
    const nav = performance.getEntriesByType('navigation')[0];
    return [performance.timeOrigin, performance.getEntriesByName('frame-shown')[0].startTime,
            nav ? nav.domContentLoadedEventEnd : 0];
  )JS");
  const double started = process_start_epoch_ms(program_pid(s));
  const double origin = t[0].get<double>();
  return {origin - started, origin + t[2].get<double>() - started, origin + t[1].get<double>() - started};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::size_t brotli_size(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t len = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const uint8_t*>(plain.data()), &len, reinterpret_cast<uint8_t*>(out.data()));
  return len;
}

}  // namespace

int main() {
  // No gateway while measuring: our own tests and benchmarks keep off the port meanwhile.
  tarnwick::testing::PortLock lock;
  if (tarnwick::platform::connect_loopback(18789, std::chrono::milliseconds(200))) {
    std::fprintf(stderr, "port 18789 is taken by a program this benchmark did not start\n");
    return 1;
  }

  std::vector<double> window;
  std::vector<double> shell;
  std::vector<double> frame;
  for (int i = 0; i < k_runs; ++i) {
    const StartTimes t = measure_start();
    window.push_back(t.window_ms);
    shell.push_back(t.shell_ms);
    frame.push_back(t.frame_ms);
  }
  const auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("  %-36s %9.0f %9.0f", what, median(v), *std::max_element(v.begin(), v.end()));
  };
  std::printf("from the program's start, %d runs, no gateway  median ms  max ms  goal ms\n", k_runs);
  row("window up, page shell requested", window);
  std::printf("\n");
  row("page shell and bundle loaded", shell);
  std::printf("\n");
  row("frame shown (splash gone)", frame);
  std::printf(" %8.0f\n", k_frame_goal_ms);

  const fs::path dist = fs::path(TARNWICK_BUILD_DIR) / "ui-dist";
  // The scripts the page shell loads before anything else: its module script and its module preloads.
  std::set<std::string> at_start;
  const std::string page_shell = read_file(dist / "index.html");
  const std::regex start_script(
      R"RE(<(?:script type="module"[^>]* src|link rel="modulepreload"[^>]* href)="/([^"]+\.js)")RE");
  for (auto m = std::sregex_iterator(page_shell.begin(), page_shell.end(), start_script); m != std::sregex_iterator();
       ++m) {
    at_start.insert((*m)[1].str());
  }
  struct File {
    std::string name;
    std::size_t plain;
    std::size_t br;
  };
  std::vector<File> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (e.is_regular_file()) {
      const std::string text = read_file(e.path());
      files.push_back({fs::relative(e.path(), dist).generic_string(), text.size(), brotli_size(text)});
    }
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
  double start_br = 0;
  double start_plain = 0;
  double all_br = 0;
  double all_plain = 0;
  std::printf("\ninterface files (* loaded at start)                 Brotli KB  plain KB\n");
  for (const File& f : files) {
    const bool start = at_start.contains(f.name);
    std::printf("  %c %-48s %9.1f %9.1f\n", start ? '*' : ' ', f.name.c_str(), f.br / 1024.0, f.plain / 1024.0);
    all_br += static_cast<double>(f.br);
    all_plain += static_cast<double>(f.plain);
    if (start) {
      start_br += static_cast<double>(f.br);
      start_plain += static_cast<double>(f.plain);
    }
  }
  std::printf("\n                                          Brotli KB  plain KB  goal KB\n");
  std::printf("  %-38s %9.1f %9.1f %8.0f\n", "script loaded at start", start_br / 1024.0, start_plain / 1024.0,
              k_start_script_goal_kb);
  std::printf("  %-38s %9.1f %9.1f\n", "every embedded file", all_br / 1024.0, all_plain / 1024.0);
  return 0;
}
