#include "config/provider_models.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(ProviderModels, WritesUtcTimesWithTheShortestWholeFraction) {
  using namespace std::chrono;
  struct Case {
    system_clock::duration since_epoch;
    std::string want;
  };
  const Case cases[] = {
      {seconds(0), "1970-01-01T00:00:00+00:00"},
      {seconds(951782400) + milliseconds(5), "2000-02-29T00:00:00.005+00:00"},  // a leap day
      {seconds(1767225599) + microseconds(120), "2025-12-31T23:59:59.000120+00:00"},
      {seconds(1) + nanoseconds(1), "1970-01-01T00:00:01.000000001+00:00"},
      {-nanoseconds(1), "1969-12-31T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(rfc3339_utc(system_clock::time_point(c.since_epoch)), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::config
