/*
 * Runs `openclaw config validate --json` once per file, with OPENCLAW_CONFIG_PATH naming it, on
 * four worker threads, and returns the verdicts in the input order.
 */
#include "support/openclaw_validate.h"

#include <atomic>
#include <thread>

#include "platform/process.h"

namespace tarnwick::testing {

std::vector<Verdict> validate_files(const std::vector<std::filesystem::path>& files) {
  std::vector<Verdict> verdicts(files.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      // Each worker takes the next unclaimed index from the shared atomic counter, so every
      // verdict slot is written by one thread only and needs no lock.
      for (std::size_t i = next++; i < files.size(); i = next++) {
        platform::SpawnSpec launch{
            "openclaw", {"config", "validate", "--json"}, {{"OPENCLAW_CONFIG_PATH", files[i].string()}}};
        auto r = platform::run_captured(launch);
        verdicts[i].file = files[i];
        if (!r) {
          verdicts[i].output = r.error().text;
          continue;
        }
        verdicts[i].output = r->out + r->err;
        // Valid only when the exit status is success and stdout holds the compact text
        // "valid":true; when the spawn fails, valid stays false.
        verdicts[i].valid = r->status.success() && r->out.find("\"valid\":true") != std::string::npos;
      }
    });
  }
  for (auto& w : workers) w.join();
  return verdicts;
}

}  // namespace tarnwick::testing
