#pragma once
// The window tests that run the OpenClaw test peers (scripts/setup.sh installs
// them): a suite's SetUpTestSuite sets `peers` from `find_peers()` and starts
// its window only when they are there; each test is then skipped where they
// are missing, and failed under CI, where the setup always installs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/scratch.h"

namespace tarnwick::testing {

class OpenClawWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peers) {
      if (std::getenv("CI") != nullptr) FAIL() << "the setup did not install OpenClaw";
      GTEST_SKIP() << "OpenClaw test peer not installed (run scripts/setup.sh)";
    }
  }

  // Node.js and OpenClaw linked into the home's ~/.local/bin, where a per-user
  // install puts them.
  static void link_peers(const std::filesystem::path& home) {
    const std::filesystem::path bin = home / ".local/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(peers->node_bin_dir / "node", bin / "node");
    std::filesystem::create_symlink(peers->openclaw_bin, bin / "openclaw");
  }

  static inline std::optional<Peers> peers;
};

}  // namespace tarnwick::testing
