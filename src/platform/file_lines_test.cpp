#include "platform/file_lines.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "util/text.h"

namespace tarnwick::platform {
namespace {

// Lines cut anywhere between two pieces (a CR and its LF apart, a character
// of several bytes split) come out as one read of the whole text gives them.
TEST(FileLines, LinesCutBetweenPiecesComeOutWhole) {
  testing::ScratchHome home;
  const std::string path = (home.path() / "lines.txt").string();
  const std::string texts[] = {
      "",
      "one",
      "one\n",
      "one\r\ntwo\r\n",
      "a\n\n\nb",
      "no line feed at the end\r",  // a CR that no LF follows stays
      "\n",
      "中文一行\n" + std::string(3000, 'x') + "\r\nlast",
  };
  for (const auto& text : texts) {
    testing::write_text(home.path() / "lines.txt", text);
    std::vector<std::string> want;
    for (const auto line : split_lines(text)) want.emplace_back(line);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(::testing::Message() << text.substr(0, 30) << " in pieces of " << piece);
      auto file = platform::real_file_system().open_readable(path);
      ASSERT_TRUE(file.has_value());
      std::vector<std::string> got;
      ASSERT_TRUE(for_each_line(
                      **file, [&](std::string_view line) { got.emplace_back(line); }, piece)
                      .has_value());
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
}  // namespace tarnwick::platform
