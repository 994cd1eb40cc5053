#pragma once
// Whole-file replacement and per-file locks.
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"

namespace tarnwick {

using platform::SysError;

// Serialises read-modify-write of one file inside the process. The lock is
// recursive so that a command holding it may call helpers that take it too.
std::unique_lock<std::recursive_mutex> lock_file(const std::string& path);

// Replaces the file with `contents`: creates missing parent folders, writes a
// temporary file in the same folder, flushes it and renames it over the target,
// so a failed or interrupted write leaves the old file whole. A new file gets
// `new_file_mode`; an existing file keeps its mode.
std::expected<void, SysError> write_file_with_parents(const std::string& path, std::string_view contents,
                                                      unsigned new_file_mode = 0644);

// The same, with a hook that runs after the data is on disk and before the
// rename (tests use it to die at that moment).
std::expected<void, SysError> write_file_with_parents(const std::string& path, std::string_view contents,
                                                      unsigned new_file_mode,
                                                      const std::function<void()>& before_rename);

using platform::read_file;

}  // namespace tarnwick
