#pragma once
// Times as RFC 3339 text in UTC with the offset "+00:00" (never "Z") and 0, 3,
// 6 or 9 fraction digits, the fewest that hold the time exactly.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Milliseconds since the epoch of RFC 3339 text with an offset
// ("YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; "T", "t" or a blank between date
// and time, "Z" or "z"; a leap second 60 allowed); digits past the millisecond
// are dropped. Nothing for text that is not such a valid time.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

// The proleptic Gregorian calendar: days since 1970-01-01 of a date (any
// year), and the days of a month (1..12).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
unsigned days_in_month(std::int64_t year, unsigned month);

}  // namespace tarnwick
