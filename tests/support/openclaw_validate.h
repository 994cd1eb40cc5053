#pragma once
// The real OpenClaw's verdict on configuration documents.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct Verdict {
  std::filesystem::path file;
  bool valid = false;
  std::string output;
};

// `openclaw config validate --json` on each file, four at a time; the caller
// has put the peers on PATH (install_peers).
std::vector<Verdict> validate_files(const std::vector<std::filesystem::path>& files);

}  // namespace tarnwick::testing
