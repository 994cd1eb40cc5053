#pragma once
// The user's time zone at any instant (not only now): what a date shown in
// local days needs.
#include <cstdint>

namespace tarnwick::platform {

// Seconds east of UTC that the local zone had at `unix_seconds` (summer time
// included); 0 when the instant cannot be converted.
std::int64_t local_utc_offset_at(std::int64_t unix_seconds);

}  // namespace tarnwick::platform
