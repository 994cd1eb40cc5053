#pragma once
// An operating-system error as users see it, the error value of every
// platform call that can fail.
#include <string>

namespace tarnwick::platform {

// "No such file or directory (os error 2)", or "program not found", or
// "nul byte found in provided data".
struct SysError {
  int code = 0;
  std::string text;
};
// The error for an errno value, its text in the system's words.
SysError sys_error(int err);
SysError program_not_found();

}  // namespace tarnwick::platform
