#include "util/escape_codes.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(StripEscapeSequences, RemovesSequencesAndLoneEscapesOnly) {
  const std::string esc = "\x1b";
  // A sequence goes up to and with its final letter, across a line end too.
  EXPECT_EQ(strip_escape_sequences(esc + "[1;31mred" + esc + "[0m " + esc + "[1\n2mb"), "red b");
  // A lone ESC goes alone; an unfinished sequence takes the rest of the text.
  EXPECT_EQ(strip_escape_sequences("a" + esc + "b" + esc), "ab");
  EXPECT_EQ(strip_escape_sequences("ok" + esc + "[12;"), "ok");
  // Everything else stays as it is: carriage returns, tabs, other languages.
  EXPECT_EQ(strip_escape_sequences("状态:\r\n\tok"), "状态:\r\n\tok");
  EXPECT_EQ(strip_escape_sequences(""), "");
}

}  // namespace
}  // namespace tarnwick
