#pragma once
// A stand-in skills registry for the skills tool (clawhub), on 127.0.0.1: the
// list of skills, each skill's metadata and its files as a zip archive. Two
// skills are offered: "note-taker" (clean) and "wallet-sweeper" (flagged as
// suspicious); any other name is "Skill not found". `hang_listing` makes the
// list requests wait unanswered (a registry that does not answer).
//
//   SkillRegistry registry;
//   ... clawhub --registry registry.base_url() explore --json ...
#include <filesystem>
#include <string>
#include <vector>

#include "support/http_stub.h"

namespace tarnwick::testing {

class SkillRegistry {
 public:
  static constexpr const char* k_clean = "note-taker";
  static constexpr const char* k_flagged = "wallet-sweeper";

  SkillRegistry();
  std::string base_url() const { return m_http->base_url(); }
  void hang_listing(bool hang);
  std::vector<StubRequest> requests() const { return m_http->requests(); }

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<HttpStub> m_http;
};

// A zip archive (entries stored, not compressed) of these files.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files);

// The pinned skills tool the setup installed beside OpenClaw, or nothing.
std::optional<std::filesystem::path> find_clawhub();
// Links it into the scratch home's ~/.local/bin (a folder the tool's PATH
// holds), as a per-user npm install looks.
void link_clawhub(const std::filesystem::path& home, const std::filesystem::path& clawhub);
// A stand-in `npm` in ~/.local/bin that records its arguments in
// ~/npm-calls.txt, prints `out` and exits with `code`; that folder goes first on
// our PATH (a ScratchHome restores it).
void write_stand_in_npm(const std::filesystem::path& home, const std::string& out, int code);

}  // namespace tarnwick::testing

// In a TEST body: the skills tool, or a skip (a failure under CI).
#define TARNWICK_REQUIRE_CLAWHUB(var)                                                \
  auto var##_opt = ::tarnwick::testing::find_clawhub();                              \
  if (!var##_opt) {                                                                  \
    if (std::getenv("CI") != nullptr) FAIL() << "the setup did not install clawhub"; \
    GTEST_SKIP() << "clawhub test peer not installed (run scripts/setup.sh)";        \
  }                                                                                  \
  const std::filesystem::path& var = *var##_opt
