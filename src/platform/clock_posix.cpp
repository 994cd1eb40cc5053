#include "platform/clock.h"

#include <ctime>

namespace tarnwick::platform {

LocalTime local_time_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec,
                   tm.tm_gmtoff};
}

}  // namespace tarnwick::platform
