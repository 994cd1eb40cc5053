/*
 * Reads a document's file as text and runs one edit on it with the lock already held: the change
 * sees the read, and only text it returns gets written.
 */
#include "platform/document_edit.h"

#include <cerrno>

namespace tarnwick::platform {

ReadText read_document_text(const std::string& path) {
  auto read = real_file_system().read(path);
  if (read) return std::optional<std::string>(std::move(*read));
  // A missing file is an empty read, not an error.
  if (read.error().code == ENOENT) return std::optional<std::string>();
  return std::unexpected(read.error());
}

std::expected<void, std::string> edit_text_locked(const std::string& path, const TextChange& change,
                                                  const ReplaceOptions& mode, const std::string& write_failure) {
  auto next = change(read_document_text(path));
  if (!next) return std::unexpected(std::move(next.error()));
  // A change that gives no text leaves the file untouched.
  if (!*next) return {};
  if (auto written = real_file_system().write_file_with_parents(path, **next, mode); !written) {
    // Write errors carry the caller's prefix.
    return std::unexpected(write_failure + written.error().text);
  }
  return {};
}

}  // namespace tarnwick::platform
