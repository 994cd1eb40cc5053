#pragma once
// The names in a folder.
#include <expected>
#include <string>
#include <vector>

#include "platform/sys_error.h"

namespace tarnwick::platform {

// The names of the regular files (links followed) in `path`, sorted by byte
// order; the folder missing or unreadable is an error.
std::expected<std::vector<std::string>, SysError> list_regular_files(const std::string& path);

}  // namespace tarnwick::platform
