#pragma once
#include <expected>
#include <string>

#include "platform/process.h"

namespace tarnwick::platform {
// Reads a whole file; the error is the system error (its text as users see it).
std::expected<std::string, SysError> read_file(const std::string& path);
}  // namespace tarnwick::platform
