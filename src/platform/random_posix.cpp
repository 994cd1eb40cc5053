/*
 * Fills byte strings from getrandom and forms version 4 UUID text from 16 such bytes.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

#include "util/text.h"
#include "util/try.h"

namespace tarnwick::platform {

std::expected<std::string, SysError> secure_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t done = 0;
  // getrandom may return fewer bytes than asked, so the loop resumes at done. EINTR retries, and
  // any other error returns.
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

std::expected<std::string, SysError> random_uuid() {
  TW_TRY(b, secure_random_bytes(16));
  // Byte 6's high nibble becomes 4, the version, and byte 8's top two bits become 10, so its hex
  // digit is 8 to b.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  // 8-4-4-4-12 digits; the dashes go in from the back, so that each offset still holds.
  std::string out = to_hex(b);
  // With 32 hex digits, inserting at 20 first leaves offsets 8, 12 and 16 unchanged, and the
  // dashes end up at 8, 13, 18 and 23.
  for (const std::size_t at : {20U, 16U, 12U, 8U}) out.insert(at, 1, '-');
  return out;
}

}  // namespace tarnwick::platform
