// The AI models page on the large openclaw.json (200 providers of 20 models
// each) in the real window under our own Xvfb:
//   - click to list drawn: from the sidebar click to the frame after the one
//     in which all 200 provider cards are in the page, measured in the page,
//     median of 10 opens, each coming from the (empty) settings page;
//   - memory growth: PSS and USS of the program and WebKit's processes on the
//     settings page, settled, and again with the AI models page open and
//     settled, after its first open and after the 10 opens;
//   - beside it, the real OpenClaw printing the same providers
//     (`openclaw config get models.providers` on the same file).
// Goals: under 150 ms from the click to the list drawn, under 20 MB growth.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "home/paths.h"
#include "large_document.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"
#include "window/harness.h"
#include "window_stats.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwick::Json;

namespace {

constexpr int k_opens = 10;

// Clicks the sidebar entry from inside the page and answers the milliseconds
// until the frame after the one that holds every provider card.
const char* const k_open_and_time = R"JS(
  const done = arguments[arguments.length - 1];
  const want = arguments[0];
  const button = document.querySelector('[data-testid=sidebar] nav button[data-page=ai]');
  const t0 = performance.now();
  button.click();
  const check = () => {
    if (document.querySelectorAll('[data-provider]').length === want) {
      requestAnimationFrame(() => done(performance.now() - t0));
    } else if (performance.now() - t0 > 30000) {
      done(-1);
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
)JS";

void settle() { std::this_thread::sleep_for(2s); }

}  // namespace

int main() {
  tarnwick::log::init(std::string("error"), std::nullopt);
  const auto peers = tarnwick::testing::find_peers();

  // The document, written through the command the page uses.
  tarnwick::testing::ScratchHome scratch;
  if (peers) tarnwick::testing::install_peers(scratch, *peers);
  {
    tarnwick::bench::ConfigCommands call;
    for (int p = 0; p < tarnwick::bench::k_providers; ++p) call("save_provider", tarnwick::bench::save_args(p));
    call("set_primary_model", {{"modelId", "provider-0/model-0-0"}});
  }
  const fs::path document = tarnwick::home::config_file_path();
  const auto size = fs::file_size(document);

  std::vector<double> opens;
  tarnwick::bench::Memory before, first, last;
  {
    tarnwick::testing::WindowSession s("bench-ai-page", {}, [&](const fs::path& home) {
      fs::create_directories(home / ".openclaw");
      fs::copy_file(document, home / ".openclaw/openclaw.json");
    });
    // The splash waits for OpenClaw's own version checks, slow on a busy machine.
    if (!s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s)) {
      std::fprintf(stderr, "the frame was not shown within 90 s\n");
      return 1;
    }
    const pid_t program = s.program_pid();
    const auto open_ai = [&] {
      const double ms = s.execute_async(k_open_and_time, Json::array({tarnwick::bench::k_providers})).get<double>();
      if (ms < 0) {
        std::fprintf(stderr, "the provider list was not drawn within 30 s\n");
        std::exit(1);
      }
      return ms;
    };
    const auto to_settings = [&] {
      if (!tarnwick::testing::open_page(s, "settings")) {
        std::fprintf(stderr, "the settings page did not open\n");
        std::exit(1);
      }
    };
    to_settings();
    settle();
    before = tarnwick::bench::window_memory(program);
    const double first_open = open_ai();
    settle();
    first = tarnwick::bench::window_memory(program);
    for (int i = 0; i < k_opens; ++i) {
      to_settings();
      opens.push_back(open_ai());
    }
    settle();
    last = tarnwick::bench::window_memory(program);
    std::printf("first open (the page's code fetched too): %.1f ms\n", first_open);
  }

  std::vector<double> openclaw;
  if (peers) {
    openclaw = tarnwick::bench::timed_ms(5, [&](int) {
      auto r = tarnwick::platform::run_captured({"openclaw", {"config", "get", "models.providers"}});
      if (!r || !r->status.success()) {
        std::fprintf(stderr, "openclaw config get failed\n");
        std::exit(1);
      }
    });
  }

  std::printf("openclaw.json: %d providers x %d models, %ju bytes\n", tarnwick::bench::k_providers,
              tarnwick::bench::k_models, static_cast<std::uintmax_t>(size));
  std::printf("%-46s %6s %12s %10s\n", "measure", "runs", "median (ms)", "p90 (ms)");
  std::printf("%-46s %6zu %12.1f %10.1f\n", "click to list drawn (goal < 150 ms)", opens.size(),
              tarnwick::bench::median(opens), tarnwick::bench::percentile(opens, 0.9));
  if (!openclaw.empty()) {
    std::printf("%-46s %6zu %12.1f %10.1f\n", "openclaw config get models.providers", openclaw.size(),
                tarnwick::bench::median(openclaw), tarnwick::bench::percentile(openclaw, 0.9));
  } else {
    std::printf("%-46s %6s %12s %10s  (OpenClaw test peer not installed)\n", "openclaw config get models.providers",
                "-", "-", "-");
  }
  std::printf("\n%-46s %10s %10s\n", "memory growth (goal < 20 MB)", "PSS (MiB)", "USS (MiB)");
  std::printf("%-46s %10.1f %10.1f\n", "settings page, settled", before.pss_mib, before.uss_mib);
  std::printf("%-46s %+10.1f %+10.1f\n", "AI models page after its first open", first.pss_mib - before.pss_mib,
              first.uss_mib - before.uss_mib);
  std::printf("%-46s %+10.1f %+10.1f\n", "AI models page after 10 more opens", last.pss_mib - before.pss_mib,
              last.uss_mib - before.uss_mib);
  return 0;
}
