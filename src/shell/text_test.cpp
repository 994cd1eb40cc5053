#include "shell/text.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Text, DecodesInvalidUtf8WithReplacementCharacters) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"中文", "中文"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                        // truncated two-byte sequence
      {"\xE4\xB8", "\xEF\xBF\xBD"},                    // truncated three-byte sequence: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three errors
      {"\xC4\xE3\xBA\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // GBK "你好": E3 BA is one subpart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_utf8_lossy(c.in), c.want);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.want);
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"  a b \r\n", "a b"},
      {"\xE3\x80\x80" "全角\xE3\x80\x80", "全角"},     // U+3000 ideographic space
      {"\xC2\xA0x\xC2\x85", "x"},                       // U+00A0 and U+0085
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},         // U+200B is not white space
      {"\t\v\f", ""},
      {"\xFF ", "\xFF"},                                // invalid bytes are kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimmed(c.in), c.want);
  }
}

TEST(Text, PrefixNeverSplitsACharacter) {
  EXPECT_EQ(utf8_prefix("中文", 4), "中");
  EXPECT_EQ(utf8_prefix("中文", 6), "中文");
  EXPECT_EQ(utf8_prefix("ab", 1), "a");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(Text, SplitsAtRunsOfUnicodeWhiteSpace) {
  struct Case {
    std::string in;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"a", {"a"}},
      {"  a   b\tc  ", {"a", "b", "c"}},
      {"x\xC2\xA0y\xE3\x80\x80z", {"x", "y", "z"}},   // no-break space, ideographic space
      {"\xFF a", {"\xFF", "a"}},                      // an invalid byte is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split_unicode_white_space(c.in), c.want);
  }
}

}  // namespace
}  // namespace tarnwick
