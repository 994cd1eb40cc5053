#pragma once
#include <expected>
#include <string>

#include "platform/sys_error.h"

namespace tarnwick::platform {
// `count` bytes from the kernel's secure random source (getrandom).
std::expected<std::string, SysError> secure_random_bytes(std::size_t count);
// A random (version 4) UUID in its text form, from the same source.
std::expected<std::string, SysError> random_uuid();
}  // namespace tarnwick::platform
