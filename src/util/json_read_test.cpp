/*
 * Checks the readers of util/json_read.h against sample texts and the exact words of their errors.
 * Each refusal is read as both nlohmann::json and nlohmann::ordered_json, through json_fault and
 * through try_parse_json, so all of them must agree on every message. The last test feeds
 * output_json_object program output, with and without an accept test, and checks which object it
 * takes or which first fault it reports.
 */
#include "util/json_read.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick {
namespace {

// Depth opening brackets, then as many closing ones: nested(3) is "[[[]]]", one value nested
// exactly depth levels.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// 60,000 members each holding the next: the shape that overflowed the stack.
std::string nested_members(std::size_t depth) {
  std::string text;
  // Each "{\"a\":" is five characters, so the 257th brace, the first too deep, starts at offset
  // 1280, which is column 1281 in the expected error.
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
  // In "deep on the second line" the '{' of line one is the first level, so the 256th '[' is the
  // first too deep: two blanks plus 255 brackets put it at column 258. In "columns count
  // characters" each of the two CJK characters is one column, which puts x at column 8.
  const Case cases[] = {
      {"60,000 deep members", nested_members(60000),
       "parse error at line 1, column 1281: nesting deeper than 256 levels"},
      {"60,000 deep arrays", nested(60000), "parse error at line 1, column 257: nesting deeper than 256 levels"},
      {"256 deep is allowed", nested(256), ""},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '{') + "\\\"[\"]", ""},
      {"deep on the second line", "{\"a\":\n  " + nested(300) + "}",
       "parse error at line 2, column 258: nesting deeper than 256 levels"},
      {"not UTF-8", "{\"a\": \"\xC3\x28\"}", "not valid UTF-8 at line 1, column 8"},
      {"columns count characters", "{\"名字\": x}", "parse error at line 1, column 8: unexpected character"},
      {"a key without quotes", "{\n\"version\": 1,\n  jobs: []}",
       "parse error at line 3, column 3: unexpected character"},
      {"two values", "{} {}", "parse error at line 1, column 4: unexpected character"},
      {"a line break inside a text", "[\"a\nb\"]", "parse error at line 1, column 4: unexpected character"},
      {"cut short", "{\"a\": [1, 2", "parse error at line 1, column 12: the text ends inside the value"},
      {"nothing", " \n", "parse error at line 1, column 1: no JSON value"},
      {"a number too large", "[1e400]", "parse error: a number too large to hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both object kinds must give the same verdict and the same words; the sorted read's text is
    // shown when a case meant to parse does not.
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
    // try_parse_json drops the words and gives nothing on each of these failures.
    EXPECT_EQ(try_parse_json(c.text), std::nullopt);
    // The library's "[json.exception.…]" tag must have been cut from the words.
    EXPECT_EQ(sorted.error().find("json.exception"), std::string::npos);
  }
}

TEST(JsonRead, ALimitOfItsOwnAppliesPerCall) {
  // With a limit of 3, nested(3) passes, and the fourth '[' of nested(4) is the first too deep, at
  // column 4.
  EXPECT_TRUE(parse_json(nested(3), 3).has_value());
  EXPECT_EQ(parse_json(nested(4), 3).error(), "parse error at line 1, column 4: nesting deeper than 3 levels");
}

TEST(JsonRead, FindsTheObjectAProgramPrintedAmongItsOtherLines) {
  using nlohmann::json;
  struct Case {
    const char* name;
    std::string output;
    std::optional<json> want;
    std::string error;     // without `want`
    bool answers = false;  // only objects with a boolean "valid" are taken
  };
  const Case cases[] = {
      {"alone", R"({"a": 1})", json{{"a", 1}}, ""},
      {"after warning lines", "[plugins] warn: {odd}\nConfig warnings: none\n{\"a\": 1}\n", json{{"a", 1}}, ""},
      {"indented", " \t{\"a\": 1}", json{{"a", 1}}, ""},
      {"after CR LF line ends", "log\r\n{\"a\": 1}\r\n", json{{"a", 1}}, ""},
      {"a brace inside a line opens nothing", R"(result: {"a": 1})", std::nullopt, ""},
      {"nested values", "{\n  \"a\": {\"b\": {}},\n  \"c\": [{}, \"]\"]\n}",
       json{{"a", {{"b", json::object()}}}, {"c", {json::object(), "]"}}}, ""},
      {"brackets and quotes inside strings", "{\"a\": \"}{\", \"b\": \"\\\"}\"}\nlog", json{{"a", "}{"}, {"b", "\"}"}},
       ""},
      {"log lines after it", "{\"a\": 1} done\n[gateway] closed {1000}\n", json{{"a", 1}}, ""},
      {"a JSON log line before the answer", "{\"level\": \"info\"}\n{\"a\": 1}\n", json{{"a", 1}}, ""},
      {"a broken one after the answer", "{\"a\": 1}\n{ waiting\n", json{{"a", 1}}, ""},
      {"a broken one before the answer", "{ broken\n{\"a\": 1}", json{{"a", 1}}, ""},
      // Its members' lines open objects too; they are not answers of their own.
      {"the objects inside one", "{\"x\": [\n  {\"a\": 1}\n]}\n", json{{"x", json::array({json{{"a", 1}}})}}, ""},
      {"an array", "[1, 2]", std::nullopt, ""},
      {"nothing", "", std::nullopt, ""},
      {"a closing brace first", "}\n{", std::nullopt,
       "parse error at line 1, column 2: the text ends inside the value"},
      {"broken", "log\n{\"a\": }\n", std::nullopt, "parse error at line 1, column 7: unexpected character"},
      {"the first fault", "{ a\n{ b\n", std::nullopt, "parse error at line 1, column 3: unexpected character"},
      {"cut short", "{\"a\": [1,\n", std::nullopt, "parse error at line 2, column 1: the text ends inside the value"},
      {"too deep", "{\"a\": " + nested(300) + "}", std::nullopt,
       "parse error at line 1, column 262: nesting deeper than 256 levels"},
      {"not UTF-8", "{\"a\": \"\xC3\x28\"}", std::nullopt, "not valid UTF-8 at line 1, column 8"},
      {"the answer among others", "{\"valid\": true}\n{\"level\": \"warn\"}\n", json{{"valid", true}}, "", true},
      {"refused whole", "{\"x\": 1, \"y\":\n{\"valid\": true}}\n", std::nullopt, "", true},
      {"a refused one only", R"({"valid": "yes"})", std::nullopt, "", true},
  };
  // Takes only documents whose "valid" member is a boolean, so "a refused one only" is refused, as
  // is the outer object of "refused whole"; that case's inner object is never tried because the
  // search resumes after the outer one's end.
  const auto answer = [](const json& doc) { return doc.contains("valid") && doc["valid"].is_boolean(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = c.answers ? output_json_object<json>(c.output, answer) : output_json_object<json>(c.output);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << got->dump();
      EXPECT_EQ(got.error(), c.error);
    }
    // Members stay in the order written when the caller asks for it.
    if (!c.answers) {
      // The same output read as ordered_json must succeed exactly when the sorted read did.
      EXPECT_EQ(output_json_object<nlohmann::ordered_json>(c.output).has_value(), c.want.has_value());
    }
  }
  const auto ordered = output_json_object<nlohmann::ordered_json>("log\n{\"b\": 1, \"a\": 2}\n");
  ASSERT_TRUE(ordered.has_value());
  // nlohmann::json would sort "a" first; ordered_json keeps "b", the member written first.
  EXPECT_EQ(ordered->begin().key(), "b");
}

}  // namespace
}  // namespace tarnwick
