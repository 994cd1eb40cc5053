#pragma once
// Per-file locks for read-modify-write inside the process.
#include <mutex>
#include <string>

namespace tarnwick {

// Serialises read-modify-write of one file inside the process. The lock is
// recursive so that a command holding it may call helpers that take it too.
std::unique_lock<std::recursive_mutex> lock_file(const std::string& path);

}  // namespace tarnwick
