#pragma once
// The program's own sources, for the tests that hold a rule over the whole tree.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct SourceFile {
  std::string name;  // relative to the folder walked, with forward slashes
  std::string text;
};

// Every `.cpp` and `.h` file under `root`, its text read whole.
std::vector<SourceFile> source_files(const std::filesystem::path& root);

}  // namespace tarnwick::testing
