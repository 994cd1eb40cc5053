/*
 * Walks `root` recursively and returns each regular `.cpp` or `.h` file, named relative to `root`
 * with forward slashes, with its whole text from read_text.
 */
#include "support/source_tree.h"

#include "support/scratch.h"

namespace tarnwick::testing {

std::vector<SourceFile> source_files(const std::filesystem::path& root) {
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::filesystem::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    files.push_back({path.lexically_relative(root).generic_string(), read_text(path)});
  }
  return files;
}

}  // namespace tarnwick::testing
