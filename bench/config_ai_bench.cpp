// The AI model pages' two hot commands on a large openclaw.json (200 providers
// of 20 models each), beside OpenClaw's own reading of the same members:
//   get_ai_config                          (load, summary, reply through the dispatcher)
//   save_provider                          (one provider of 20 models: lock, load, merge, write, fsync, rename)
//   openclaw config get models.providers   (the real OpenClaw, same file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config_commands.h"
#include "config/document.h"
#include "home/paths.h"
#include "large_document.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"

namespace {

using tarnwick::bench::median;
using tarnwick::bench::timed_ms;

using tarnwick::Json;
using tarnwick::config::Document;

using tarnwick::bench::k_models;
using tarnwick::bench::k_providers;
using tarnwick::bench::save_args;

}  // namespace

int main() {
  tarnwick::log::init(std::string("error"), std::nullopt);
  auto peers = tarnwick::testing::find_peers();
  tarnwick::testing::ScratchHome home;
  if (peers) tarnwick::testing::install_peers(home, *peers);

  tarnwick::bench::ConfigCommands call;

  // The document is built through the command itself, so it is what the page would leave.
  for (int p = 0; p < k_providers; ++p) call("save_provider", save_args(p));
  const auto size = tarnwick::platform::real_file_system().read(tarnwick::home::config_file_path())->size();
  const auto summary = call("get_ai_config", Json::object());
  if (summary["configured_providers"].size() != k_providers) return 1;

  const auto ai = timed_ms(30, [&](int) { call("get_ai_config", Json::object()); });
  const auto save = timed_ms(30, [&](int i) { call("save_provider", save_args(i * 7 % k_providers)); });
  std::vector<double> openclaw;
  if (peers) {
    openclaw = timed_ms(5, [&](int) {
      auto r = tarnwick::platform::run_captured({"openclaw", {"config", "get", "models.providers"}});
      if (!r || !r->status.success() || r->out.size() < size / 4) {
        std::fprintf(stderr, "openclaw config get failed\n");
        std::exit(1);
      }
    });
  }

  std::printf("openclaw.json: %d providers x %d models, %zu bytes\n", k_providers, k_models, size);
  std::printf("%-40s %6s %12s %16s\n", "measure", "runs", "median (ms)", "openclaw / ours");
  const double oc = openclaw.empty() ? 0.0 : median(openclaw);
  auto row = [&](const char* name, const std::vector<double>& v) {
    if (oc > 0.0) {
      std::printf("%-40s %6zu %12.2f %16.1f\n", name, v.size(), median(v), oc / median(v));
    } else {
      std::printf("%-40s %6zu %12.2f %16s\n", name, v.size(), median(v), "-");
    }
  };
  row("get_ai_config", ai);
  row("save_provider (20 models)", save);
  if (oc > 0.0) {
    std::printf("%-40s %6zu %12.2f %16.1f\n", "openclaw config get models.providers", openclaw.size(), oc, 1.0);
  } else {
    std::printf("%-40s %6s %12s  (OpenClaw test peer not installed)\n", "openclaw config get models.providers", "-",
                "-");
  }
  return 0;
}
