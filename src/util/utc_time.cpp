#include "util/utc_time.h"

#include <fmt/format.h>

namespace tarnwick {
namespace {

constexpr std::int64_t k_nanos_per_second = 1'000'000'000;

// The proleptic Gregorian date of a day count since 1970-01-01, for any count
// (the standard calendar types stop at the year 32767).
struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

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
  std::int64_t days = secs / 86400;
  std::int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  if (date.year < -262143 || date.year > 262142) return std::nullopt;
  std::string out = date.year >= 0 && date.year <= 9999 ? fmt::format("{:04}", date.year)
                                                        : fmt::format("{:+05}", date.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day, rest / 3600, rest / 60 % 60, rest % 60);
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
  return format_utc(secs, frac).value_or("");
}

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
  if (ms >= k_end_of_9999_ms) return std::nullopt;
  return rfc3339_utc_from_ms(static_cast<std::int64_t>(ms));
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarnwick
