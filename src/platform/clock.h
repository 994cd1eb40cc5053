#pragma once
// The wall clock in the user's time zone.
#include <cstdint>
#include <string>

namespace tarnwick::platform {

struct LocalTime {
  int year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;  // month and day from 1
  std::int64_t nanos = 0;                                    // within the second
  std::int64_t utc_offset_seconds = 0;                       // east of UTC is positive
};

LocalTime local_time_now();

// The machine's time zone as an IANA name ("Europe/Berlin"): TZ when it names
// one, else the zone /etc/localtime links to, else /etc/timezone; "UTC" when
// none of them tells.
std::string local_time_zone_name();

}  // namespace tarnwick::platform
