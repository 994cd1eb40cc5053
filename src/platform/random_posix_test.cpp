/*
 * Checks 64 generated UUIDs for length 36, dashes at 8, 13, 18 and 23, lower-case hex elsewhere,
 * version digit 4 and variant digit 8 to b, and that none repeat.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnwick::platform {
namespace {

TEST(RandomUuid, IsAVersionFourUuidInLowerCaseText) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = random_uuid();
    ASSERT_TRUE(id.has_value()) << id.error().text;
    SCOPED_TRACE(*id);
    ASSERT_EQ(id->size(), 36U);
    for (std::size_t at = 0; at < id->size(); ++at) {
      const char c = (*id)[at];
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        EXPECT_EQ(c, '-') << at;
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << at;
      }
    }
    // Index 14 is the high digit of byte 6, after two dashes.
    EXPECT_EQ((*id)[14], '4');                                                    // the version
    // Index 19 is the high digit of byte 8, after three dashes.
    EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos);  // the RFC 4122 variant
    seen.insert(*id);
  }
  // A set of 64 means no two of the UUIDs were equal.
  EXPECT_EQ(seen.size(), 64U);
}

}  // namespace
}  // namespace tarnwick::platform
