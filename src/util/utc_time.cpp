/*
 * Converts between epoch times and RFC 3339 UTC text, and counts days of the proleptic Gregorian
 * calendar. On the way out, rfc3339_utc and rfc3339_utc_from_ms split a time into whole seconds
 * and a non-negative fraction in nanoseconds. format_utc then splits the seconds into days and
 * time of day, turns the days into a date with civil_from_days, and writes the text. On the way
 * in, parse_rfc3339_ms reads fixed-position fields with digits and checks them against
 * days_in_month. It then builds the result from days_from_civil minus the offset. No state is
 * shared between calls.
 */
#include "util/utc_time.h"

#include <fmt/format.h>

#include "util/text.h"

namespace tarnwick {
namespace {

constexpr std::int64_t k_nanos_per_second = 1'000'000'000;

// `count` decimal digits at `at`, or -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  // This bound keeps every text[i] below in range; a text too short for the field gives -1, which
  // callers treat as invalid.
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The proleptic Gregorian date of a day count since 1970-01-01, for any count
// (the standard calendar types stop at the year 32767).
struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Shifts the day count to start at 0000-03-01, so a leap day falls at the end of its year, and
// works in 400-year eras of 146097 days; the negative branch floors the division. Example: z 0
// gives z 719468, era 4, doe 135080, yoe 369, year 1969, doy 306, mp 10, day 1, month 1, and year
// 1970 once January moves it forward.
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(z - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {y + (m <= 2 ? 1 : 0), m, d};
}

// Seconds since the epoch and the nanoseconds within that second (0..1e9-1).
std::optional<std::string> format_utc(std::int64_t secs, std::int64_t frac) {
  // Floors toward the earlier day: secs -1 gives day -1 and 86399 seconds, that is
  // 1969-12-31T23:59:59.
  std::int64_t days = secs / 86400;
  std::int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  if (date.year < -262143 || date.year > 262142) return std::nullopt;
  // "{:+05}" counts the sign in its width, so year -1 is "-0001" and 10000 is "+10000".
  std::string out =
      date.year >= 0 && date.year <= 9999 ? fmt::format("{:04}", date.year) : fmt::format("{:+05}", date.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day, rest / 3600, rest / 60 % 60, rest % 60);
  // The fewest of 3, 6 or 9 digits that hold the nanoseconds exactly: 5000000 gives ".005", 123000
  // gives ".000123", and 0 writes no fraction.
  if (frac != 0) {
    if (frac % 1'000'000 == 0) {
      out += fmt::format(".{:03}", frac / 1'000'000);
    } else if (frac % 1'000 == 0) {
      out += fmt::format(".{:06}", frac / 1'000);
    } else {
      out += fmt::format(".{:09}", frac);
    }
  }
  return out + "+00:00";
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  auto secs = ns / k_nanos_per_second;
  auto frac = ns % k_nanos_per_second;
  if (frac < 0) {
    frac += k_nanos_per_second;
    --secs;
  }
  // A year outside the range format_utc accepts gives an empty string here.
  return format_utc(secs, frac).value_or("");
}

// The remainder is moved to be non-negative, then scaled to nanoseconds: -1 gives secs -1 and frac
// 999, written ".999".
std::optional<std::string> rfc3339_utc_from_ms(std::int64_t ms) {
  auto secs = ms / 1000;
  auto frac = ms % 1000;
  if (frac < 0) {
    frac += 1000;
    --secs;
  }
  return format_utc(secs, frac * 1'000'000);
}

std::optional<std::string> shown_time_from_ms(std::uint64_t ms) {
  constexpr std::uint64_t k_end_of_9999_ms = 253402300800000ull;  // 10000-01-01T00:00:00Z
  // Below this bound the cast to a signed count cannot overflow; an unsigned count also can never
  // fall before 1970.
  if (ms >= k_end_of_9999_ms) return std::nullopt;
  return rfc3339_utc_from_ms(static_cast<std::int64_t>(ms));
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Inverse of civil_from_days: the year is counted from March, so January and February belong to
// the year before. Example: 2000-03-01 gives era 5, yoe 0, doy 0, and 5 × 146097 − 719468 = 11017.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// `m` must be 1..12, as it indexes the table directly.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : k_days[m - 1];
}

// Fields sit at fixed offsets: year 0, month 5, day 8, hour 11, minute 14, second 17; a fraction
// starts at 19.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) {
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The byte checks come last: once `second` has been read, the text holds at least 19 bytes, so
  // text[4] through text[16] are in range.
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month))) return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  std::size_t at = 19;
  std::int64_t millis = 0;
  // Only the first three fraction digits count, and the rest are dropped without rounding:
  // ".999999999" gives 999 and ".5" gives 500; a dot with no digit is rejected.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    while (at < text.size() && is_digit(text[at])) {
      if (at - first < 3) millis = millis * 10 + (text[at] - '0');
      ++at;
    }
    if (at == first) return std::nullopt;
    for (std::size_t n = at - first; n < 3; ++n) millis *= 10;
  }
  // An offset is required, so a text that ends here is rejected.
  if (at >= text.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    // Again the byte at at+3 is read only after both digit pairs, which prove it exists.
    const int oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59 || text[at + 3] != ':') return std::nullopt;
    offset = (oh * 3600 + om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // Subtracting the offset gives UTC: "+08:00" takes 28800 s off. A leap second 60 lands on the
  // first second of the next minute.
  const std::int64_t seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second - offset;
  return seconds * 1000 + millis;
}

}  // namespace tarnwick
