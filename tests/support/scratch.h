#pragma once
// Test fixtures: a scratch HOME for each test, and the test peers (Node.js and
// OpenClaw) that the setup script installed into the build's cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::testing {

// Creates a fresh folder and points HOME (and only HOME) at it for the test's
// lifetime; the previous HOME and PATH come back afterwards.
class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path agent_home() const { return m_path / ".openclaw"; }

 private:
  std::filesystem::path m_path;
  std::optional<std::string> m_old_home;
  std::optional<std::string> m_old_path;
};

// Sets an environment variable for the object's lifetime; its earlier value,
// or its absence, comes back afterwards.
class EnvFor {
 public:
  EnvFor(const char* name, const std::string& value);
  ~EnvFor();
  EnvFor(const EnvFor&) = delete;
  EnvFor& operator=(const EnvFor&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

struct Peers {
  std::filesystem::path node_bin_dir;  // holds `node`
  std::filesystem::path openclaw_bin;  // the `openclaw` launcher
  // PATH that finds both, then the inherited PATH.
  std::string path_value() const;
};

// The installed peers, or nothing. Under CI a missing peer is a failure.
std::optional<Peers> find_peers();

// Links `node`, `npm` and `openclaw` into the scratch home's ~/.local/bin (one of
// the folders every Node.js child's PATH starts with) and puts that folder first
// on our own PATH, the way a per-user install looks.
void install_peers(const ScratchHome& home, const Peers& peers);

// Writes a file, creating its folders.
void write_text(const std::filesystem::path& path, std::string_view text);
std::string read_text(const std::filesystem::path& path);
// Makes a named pipe (a FIFO) at the path.
void make_fifo(const std::filesystem::path& path);

}  // namespace tarnwick::testing

// In a TEST body: the peers, or a skip (a failure under CI).
#define TARNWICK_REQUIRE_PEERS(var)                                                   \
  auto var##_opt = ::tarnwick::testing::find_peers();                                 \
  if (!var##_opt) {                                                                   \
    if (std::getenv("CI") != nullptr) FAIL() << "the setup did not install OpenClaw"; \
    GTEST_SKIP() << "OpenClaw test peer not installed (run scripts/setup.sh)";        \
  }                                                                                   \
  const ::tarnwick::testing::Peers& var = *var##_opt
