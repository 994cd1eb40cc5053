#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace tarnwick::platform {

std::expected<std::string, SysError> secure_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::getrandom(out.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sys_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace tarnwick::platform
