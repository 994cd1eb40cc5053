/*
 * Runs one typed test for nlohmann::json and for nlohmann::ordered_json. It checks that each
 * reader of json_member.h returns a member only when it has the reader's kind, and none for other
 * kinds, missing keys and values that are not objects.
 */
#include "util/json_member.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

template <typename J>
class JsonMember : public ::testing::Test {};
using JsonKinds = ::testing::Types<nlohmann::json, nlohmann::ordered_json>;
TYPED_TEST_SUITE(JsonMember, JsonKinds);

TYPED_TEST(JsonMember, ReadsAMemberOfItsKindAndNothingElse) {
  using json = TypeParam;
  const json record = {
      {"text", "a"},   {"count", 7},      {"signed", json(std::int64_t{5})}, {"negative", -1}, {"ratio", 2.5},
      {"flag", false}, {"none", nullptr}, {"list", json::array({1})}};
  EXPECT_EQ(text_member(record, "text"), "a");
  EXPECT_EQ(unsigned_member(record, "count"), 7u);
  // A signed 64-bit value counts when it is not negative.
  EXPECT_EQ(unsigned_member(record, "signed"), 5u);
  EXPECT_EQ(number_member(record, "ratio"), 2.5);
  // number_member also takes integers, read as double.
  EXPECT_EQ(number_member(record, "negative"), -1.0);
  EXPECT_EQ(bool_member(record, "flag"), false);
  ASSERT_NE(find_member(record, "none"), nullptr);
  EXPECT_TRUE(find_member(record, "none")->is_null());

  // Another kind, a missing member, or no object at all: none.
  EXPECT_EQ(text_member(record, "count"), std::nullopt);
  // A null member exists but is not a string.
  EXPECT_EQ(text_member(record, "none"), std::nullopt);
  EXPECT_EQ(unsigned_member(record, "negative"), std::nullopt);
  EXPECT_EQ(unsigned_member(record, "ratio"), std::nullopt);
  EXPECT_EQ(unsigned_member(record, "text"), std::nullopt);
  EXPECT_EQ(number_member(record, "flag"), std::nullopt);
  EXPECT_EQ(bool_member(record, "count"), std::nullopt);
  EXPECT_EQ(find_member(record, "missing"), nullptr);
  // An array, a string and null are not objects, so even the "text" inside the array is not found.
  for (const json& other : {json::array({"text"}), json("text"), json(nullptr)}) {
    SCOPED_TRACE(other.dump());
    EXPECT_EQ(find_member(other, "text"), nullptr);
    EXPECT_EQ(text_member(other, "text"), std::nullopt);
  }
}

}  // namespace
}  // namespace tarnwick
