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

TEST(EscapeSequenceAt, TellsTheLengthAndWhetherTheSequenceEnded) {
  struct Case {
    std::string text;
    std::size_t at;
    EscapeSequence want;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      {esc + "[0m", 0, {4, true}},      {"ab" + esc + "[1;31mx", 2, {7, true}},
      {esc + "x", 0, {1, true}},                                         // a lone ESC
      {esc + esc + "[m", 0, {1, true}},                                  // an ESC before another
      {"a" + esc, 1, {1, false}},                                        // the last byte: a "[" may follow
      {esc + "[", 0, {2, false}},                                        // no letter yet
      {esc + "[12;", 0, {5, false}},    {esc + "[1\n2m", 0, {6, true}},  // across a line end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const EscapeSequence got = escape_sequence_at(c.text, c.at);
    EXPECT_EQ(got.length, c.want.length);
    EXPECT_EQ(got.finished, c.want.finished);
  }
}

}  // namespace
}  // namespace tarnwick
