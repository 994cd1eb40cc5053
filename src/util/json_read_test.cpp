#include "util/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// 60,000 members each holding the next: the shape that overflowed the stack.
std::string nested_members(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(JsonRead, RefusesWhatNoReaderShouldSeeInWords) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {"60,000 deep members", nested_members(60000), "parse error at line 1, column 1281: nesting deeper than 256 levels"},
      {"60,000 deep arrays", nested(60000), "parse error at line 1, column 257: nesting deeper than 256 levels"},
      {"256 deep is allowed", nested(256), ""},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '{') + "\\\"[\"]", ""},
      {"deep on the second line", "{\"a\":\n  " + nested(300) + "}",
       "parse error at line 2, column 258: nesting deeper than 256 levels"},
      {"not UTF-8", "{\"a\": \"\xC3\x28\"}", "not valid UTF-8 at line 1, column 8"},
      {"columns count characters", "{\"名字\": x}", "parse error at line 1, column 8: unexpected character"},
      {"a key without quotes", "{\n\"version\": 1,\n  jobs: []}", "parse error at line 3, column 3: unexpected character"},
      {"two values", "{} {}", "parse error at line 1, column 4: unexpected character"},
      {"a line break inside a text", "[\"a\nb\"]", "parse error at line 1, column 4: unexpected character"},
      {"cut short", "{\"a\": [1, 2", "parse error at line 1, column 12: the text ends inside the value"},
      {"nothing", " \n", "parse error at line 1, column 1: no JSON value"},
      {"a number too large", "[1e400]", "parse error: a number too large to hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sorted = parse_json<nlohmann::json>(c.text);
    const auto ordered = parse_json<nlohmann::ordered_json>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(sorted.has_value()) << sorted.error();
      EXPECT_TRUE(ordered.has_value());
      EXPECT_EQ(json_fault(c.text), std::nullopt);
      continue;
    }
    ASSERT_FALSE(sorted.has_value());
    EXPECT_EQ(sorted.error(), c.error);
    ASSERT_FALSE(ordered.has_value());
    EXPECT_EQ(ordered.error(), c.error);
    EXPECT_EQ(json_fault(c.text), c.error);
    EXPECT_EQ(try_parse_json(c.text), std::nullopt);
    EXPECT_EQ(sorted.error().find("json.exception"), std::string::npos);
  }
}

TEST(JsonRead, ALimitOfItsOwnAppliesPerCall) {
  EXPECT_TRUE(parse_json(nested(3), 3).has_value());
  EXPECT_EQ(parse_json(nested(4), 3).error(), "parse error at line 1, column 4: nesting deeper than 3 levels");
}

}  // namespace
}  // namespace tarnwick
