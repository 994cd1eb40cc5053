/*
 * Converts a Unix time with localtime_r and returns that instant's tm_gmtoff, seconds east of UTC,
 * or 0 when the conversion fails.
 */
#include "platform/zone_offset.h"

#include <ctime>

namespace tarnwick::platform {

std::int64_t local_utc_offset_at(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

}  // namespace tarnwick::platform
