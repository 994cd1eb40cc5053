#include "platform/document_edit.h"

#include <cerrno>

namespace tarnwick::platform {

std::expected<void, std::string> edit_text_locked(const std::string& path, const TextChange& change,
                                                  const ReplaceOptions& mode, const std::string& write_failure) {
  auto& files = real_file_system();
  ReadText text = std::optional<std::string>();
  if (auto read = files.read(path)) {
    text = std::optional<std::string>(std::move(*read));
  } else if (read.error().code != ENOENT) {
    text = std::unexpected(read.error());
  }
  auto next = change(text);
  if (!next) return std::unexpected(std::move(next.error()));
  if (!*next) return {};
  if (auto written = files.write_file_with_parents(path, **next, mode); !written) {
    return std::unexpected(write_failure + written.error().text);
  }
  return {};
}

}  // namespace tarnwick::platform
