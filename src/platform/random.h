#pragma once
#include <expected>
#include <string>

#include "platform/process.h"

namespace tarnwick::platform {
// `count` bytes from the kernel's secure random source (getrandom).
std::expected<std::string, SysError> secure_random_bytes(std::size_t count);
}  // namespace tarnwick::platform
