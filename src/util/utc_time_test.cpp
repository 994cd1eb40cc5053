/*
 * Table tests for the UTC time helpers. They cover writing milliseconds at the edges of the
 * supported years, including signed years and the first values past either end. They cover reading
 * RFC 3339 text with offsets, fractions and leap seconds, and rejecting malformed text. They also
 * check day counts against an independent leap-year rule.
 */
#include "util/utc_time.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(UtcTime, WritesMillisecondsOverTheWholeRangeOfDates) {
  struct Case {
    std::int64_t ms;
    std::optional<std::string> want;
  };
  // The cases sit on boundaries: -1 checks the floor of a negative count, 253402300800000 is the
  // first millisecond of year 10000 and gains a sign, and the last two fall just past the years
  // -262143 and 262142.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {123, "1970-01-01T00:00:00.123+00:00"},
      {-1, "1969-12-31T23:59:59.999+00:00"},
      {951782400005, "2000-02-29T00:00:00.005+00:00"},
      {253402300799999, "9999-12-31T23:59:59.999+00:00"},
      {253402300800000, "+10000-01-01T00:00:00+00:00"},
      {-62167219200001, "-0001-12-31T23:59:59.999+00:00"},
      {8210266876799999, "+262142-12-31T23:59:59.999+00:00"},
      {8210266876800000, std::nullopt},
      {-8334601228800001, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(rfc3339_utc_from_ms(c.ms), c.want);
  }
}

TEST(UtcTime, ReadsRfc3339TimesWithTheirOffsets) {
  constexpr std::int64_t k_at = 1774978200000;  // 2026-03-31T17:30:00Z
  // The rejected cases each break one rule: a missing day, month 13, no offset, an empty fraction,
  // hour 24, an offset without a colon, a trailing blank or a wrong separator.
  const struct {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"2026-03-31T17:30:00Z", k_at},
      {"2026-03-31t17:30:00.5z", k_at + 500},
      {"2026-04-01 01:30:00.123456+08:00", k_at + 123},
      {"2026-03-31T12:05:00-05:30", k_at + 5 * 60 * 1000},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2024-02-29T23:59:60-05:30", 1709271000000},
      {"0000-01-01T00:00:00Z", -62167219200000},
      {"1970-01-01T00:00:00.999999999+00:00", 999},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-03-31T17:30:00", std::nullopt},
      {"2026-03-31T17:30:00.Z", std::nullopt},
      {"2026-03-31T24:00:00Z", std::nullopt},
      {"2026-03-31T17:30:00+0800", std::nullopt},
      {"2026-03-31T17:30:00+24:00", std::nullopt},
      {"2026-03-31T17:30:00Z ", std::nullopt},
      {"2026-03-31X17:30:00Z", std::nullopt},
      {"1797380502417", std::nullopt},
      {"2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rfc3339_ms(c.text), c.ms);
  }
}

TEST(UtcTime, CountsDaysOfTheGregorianCalendar) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  // One day before 0000-01-01, which is day -719528, so year 0 and earlier years count the same
  // way as later ones.
  EXPECT_EQ(days_from_civil(-1, 12, 31), -719529);
  // The loop checks the leap rule on both sides of 100 and 400: 1900 has 365 days and 2000 has
  // 366.
  for (const std::int64_t year : {1900, 2000, 2023, 2024}) {
    SCOPED_TRACE(year);
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    EXPECT_EQ(days_in_month(year, 2), leap ? 29u : 28u);
    EXPECT_EQ(days_from_civil(year + 1, 1, 1) - days_from_civil(year, 1, 1), leap ? 366 : 365);
  }
  EXPECT_EQ(days_in_month(2023, 4), 30u);
  EXPECT_EQ(days_in_month(2023, 12), 31u);
}

}  // namespace
}  // namespace tarnwick
