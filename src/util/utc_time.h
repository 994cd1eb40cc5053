#pragma once
// Times as RFC 3339 text in UTC with the offset "+00:00" (never "Z") and 0, 3,
// 6 or 9 fraction digits, the fewest that hold the time exactly.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

std::string rfc3339_utc(std::chrono::system_clock::time_point t);

// Milliseconds since 1970-01-01T00:00:00 UTC; a year outside 0..9999 is written
// with its sign and at least four digits. Nothing for a date outside the years
// -262143..262142.
std::optional<std::string> rfc3339_utc_from_ms(std::int64_t ms);

// As above for a stored time that the page shows: nothing outside the years
// 1970 to 9999 (such a value is damaged, not a date).
std::optional<std::string> shown_time_from_ms(std::uint64_t ms);

// The current time in whole milliseconds since the epoch.
std::int64_t now_ms();

}  // namespace tarnwick
