// Every JSON text the program reads goes through util/json_read.h (or its
// fast form, util/json_read_fast.h): a parse of the JSON libraries called
// anywhere else skips the nesting limit and the worded errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/source_tree.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// "file:line: text" for each call of a library parser in `text`: `X::parse(`,
// `x.parse(` and `x->parse(` (nlohmann's and simdjson's), `parse_many(`,
// `iterate(` (simdjson's on-demand parser); a script's `JSON.parse(` inside
// a text of ours is not a call of ours.
std::vector<std::string> parser_calls(const std::string& name, const std::string& text) {
  static const std::regex call(R"((JSON)?(::|\.|->)\s*(parse|parse_many|iterate)\s*\()");
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    for (std::sregex_iterator it(line.begin(), line.end(), call), end; it != end; ++it) {
      if ((*it)[1].matched) continue;
      found.push_back(name + ":" + std::to_string(number) + ": " + line);
    }
  }
  return found;
}

TEST(JsonSources, TheLibraryParsersAreCalledOnlyFromTheOneReader) {
  // The rule's own check, on lines that break it and lines that keep it.
  EXPECT_EQ(parser_calls("a", "Json v = Json::parse(text, nullptr, false);").size(), 1U);
  EXPECT_EQ(parser_calls("a", "doc = nlohmann::ordered_json::parse(b.begin(), b.end());").size(), 1U);
  EXPECT_EQ(parser_calls("a", "if (m_parser.parse(data, size).get(e)) return;").size(), 1U);
  EXPECT_EQ(parser_calls("a", "auto d = p->parse_many(buf);").size(), 1U);
  EXPECT_EQ(parser_calls("a", "auto v = try_parse_json<Json>(line);").size(), 0U);
  EXPECT_EQ(parser_calls("a", "var r = JSON.parse(text);").size(), 0U);

  std::vector<std::string> calls;
  std::size_t files = 0;
  for (const auto& file : testing::source_files(fs::path(TARNWICK_BUILD_SOURCE_DIR) / "src")) {
    // Tests parse texts they wrote themselves; the reader is where the parsers are called.
    if (file.name.ends_with("_test.cpp") || file.name.starts_with("util/json_read")) continue;
    for (auto& c : parser_calls(file.name, file.text)) calls.push_back(std::move(c));
    ++files;
  }
  EXPECT_GT(files, 100U);
  EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
}

}  // namespace
}  // namespace tarnwick
