/*
 * Decides whether an export may be written to a path. It resolves where the path would land, links
 * followed, and compares that place with the resolved agent home and the ~/.tarnwick folder.
 */
#include "home/export_target.h"

#include <vector>

#include <fmt/format.h>

#include "home/paths.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tarnwick::home {

std::optional<std::string> export_target_refusal(const std::string& path) {
  auto& files = platform::real_file_system();
  auto lands = files.written_path(path);
  // A path that cannot be followed cannot be written either: the writer says why.
  if (!lands) return std::nullopt;
  std::vector<std::string> folders = {openclaw_dir()};
  if (const auto home = platform::home_dir()) folders.push_back(*home + "/.tarnwick");
  for (const auto& folder : folders) {
    const auto real = files.written_path(folder);
    // A folder whose real path cannot be resolved is not checked.
    if (!real) continue;
    // Equality covers the folder itself. The "/" suffix keeps a sibling whose name merely begins
    // with the folder's name from counting as inside it.
    if (*lands == *real || lands->starts_with(*real + "/")) {
      return fmt::format(
          "{} lies inside {}, where OpenClaw and Tarnwick keep their own files; an export is never "
          "written there",
          quoted_value(path), folder);
    }
  }
  return std::nullopt;
}

}  // namespace tarnwick::home
