#pragma once
// The lock of one file's read-modify-write, inside the process and across
// processes (see platform::DocumentLock).
#include <string>

#include "platform/file_system.h"

namespace tarnwick::home {

inline platform::DocumentLock lock_file(const std::string& path) { return platform::DocumentLock(path); }

}  // namespace tarnwick::home
