// Saving a channel on the large openclaw.json (200 providers of 20 models
// each), beside the real OpenClaw changing one channel setting of the same
// document:
//   save_channel_config                                 (load, channel, plugins, env file, write)
//   openclaw config set channels.telegram.enabled true  (the real OpenClaw, same file)
#include <cstdio>
#include <string>
#include <vector>

#include "home/paths.h"
#include "large_document.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"

namespace {

using tarnwick::Json;
using tarnwick::bench::median;
using tarnwick::bench::timed_ms;

// Builds the save_channel_config arguments for one telegram channel; only the enabled flag changes
// from call to call, so every timed save writes a document that differs from the one before it.
Json telegram(bool enabled) {
  return {{"channel",
           {{"id", "telegram"},
            {"channel_type", "telegram"},
            {"enabled", enabled},
            {"config",
             {{"botToken", "123456:bench-token"},
              {"dmPolicy", "allowlist"},
              {"groupPolicy", "allowlist"},
              {"allowFrom", {"1", "2"}},
              {"userId", "42"}}}}}};
}

}  // namespace

int main() {
  tarnwick::log::init(std::string("error"), std::nullopt);
  auto peers = tarnwick::testing::find_peers();
  tarnwick::testing::ScratchHome home;
  if (peers) tarnwick::testing::install_peers(home, *peers);
  tarnwick::testing::AppDispatcher app;
  // The wrapper ends the program with status 1 on the first failed command, printing the command's
  // name and error, so every timing that gets printed comes from successful saves only.
  const auto call = [&](const char* name, Json args) {
    auto r = app(name, std::move(args));
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", name, r.error().c_str());
      std::exit(1);
    }
  };

  // Setup order: first the 200 providers through save_provider, then the telegram channel once, so
  // the file already holds the channel before any save is timed.
  for (int p = 0; p < tarnwick::bench::k_providers; ++p) call("save_provider", tarnwick::bench::save_args(p));
  call("save_channel_config", telegram(true));
  // The byte count is taken once, after setup, and so includes the providers and the channel.
  const auto size = tarnwick::platform::real_file_system().read(tarnwick::home::config_file_path())->size();

  // Thirty saves, with even runs enabling the channel and odd runs disabling it; runs 0 to 29 give
  // 15 of each.
  const auto ours = timed_ms(30, [&](int i) { call("save_channel_config", telegram(i % 2 == 0)); });
  std::vector<double> openclaw;
  if (peers) {
    // Runs only when the OpenClaw test peer was found: five timed runs of OpenClaw's own config
    // set on the same file in the same scratch home.
    openclaw = timed_ms(5, [&](int) {
      auto r = tarnwick::platform::run_captured({"openclaw", {"config", "set", "channels.telegram.enabled", "true"}});
      if (!r || !r->status.success()) {
        // Prints OpenClaw's captured stderr when the process ran, otherwise the error from
        // starting it.
        std::fprintf(stderr, "openclaw config set failed: %s\n", r ? r->err.c_str() : r.error().text.c_str());
        std::exit(1);
      }
    });
  }

  std::printf("openclaw.json: %d providers x %d models and a telegram channel, %zu bytes\n",
              tarnwick::bench::k_providers, tarnwick::bench::k_models, size);
  std::printf("%-52s %6s %12s %16s\n", "measure", "runs", "median (ms)", "openclaw / ours");
  // oc stays 0 without the peer, which selects the rows without a ratio so nothing is divided by a
  // missing median.
  const double oc = openclaw.empty() ? 0.0 : median(openclaw);
  if (oc > 0.0) {
    // The last column is OpenClaw's median over ours; for example 300 ms against 12 ms prints
    // 25.0, while OpenClaw's own row prints 1.0.
    std::printf("%-52s %6zu %12.2f %16.1f\n", "save_channel_config (telegram)", ours.size(), median(ours),
                oc / median(ours));
    std::printf("%-52s %6zu %12.2f %16.1f\n", "openclaw config set channels.telegram.enabled true", openclaw.size(), oc,
                1.0);
  } else {
    std::printf("%-52s %6zu %12.2f %16s\n", "save_channel_config (telegram)", ours.size(), median(ours), "-");
    std::printf("%-52s %6s %12s  (OpenClaw test peer not installed)\n",
                "openclaw config set channels.telegram.enabled true", "-", "-");
  }
  return 0;
}
