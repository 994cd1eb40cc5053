#include "util/utc_time.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(UtcTime, WritesMillisecondsOverTheWholeRangeOfDates) {
  struct Case {
    std::int64_t ms;
    std::optional<std::string> want;
  };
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

}  // namespace
}  // namespace tarnwick
