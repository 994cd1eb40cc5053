/*
 * Builds SysError values: the system's message for an errno followed by "(os error N)", or a fixed
 * "program not found" that carries ENOENT.
 */
#include "platform/sys_error.h"

#include <cerrno>
#include <cstring>

namespace tarnwick::platform {

SysError sys_error(int err) {
  char buf[256];
  // The returned pointer, not buf, is read, because this strerror_r form may return text held
  // elsewhere.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return SysError{err, std::string(msg) + " (os error " + std::to_string(err) + ")"};
}

SysError program_not_found() { return SysError{ENOENT, "program not found"}; }

}  // namespace tarnwick::platform
