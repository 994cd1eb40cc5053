/*
 * Reads the process environment and the user's identity on POSIX. `get_env` wraps `getenv` in an
 * optional, and `home_dir` prefers a non-empty HOME, else the real user's password entry.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tarnwick::platform {

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::optional<std::string> home_dir() {
  if (auto home = get_env("HOME"); home && !home->empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` returns -1 where the system sets no limit; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // Only a found entry with a non-empty home folder counts; a lookup error and a missing entry
  // both give none.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] != '\0') {
    return std::string(result->pw_dir);
  }
  return std::nullopt;
}

const char* os_name() { return "linux"; }

bool running_as_root() { return ::geteuid() == 0; }

std::uint32_t user_id() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace tarnwick::platform
