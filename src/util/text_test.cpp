#include "util/text.h"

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
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                      // truncated two-byte sequence
      {"\xE4\xB8", "\xEF\xBF\xBD"},                                  // truncated three-byte sequence: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // a surrogate is three errors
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
      {"\xE3\x80\x80"
       "全角\xE3\x80\x80",
       "全角"},                    // U+3000 ideographic space
      {"\xC2\xA0x\xC2\x85", "x"},  // U+00A0 and U+0085
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {"\t\v\f", ""},
      {"\xFF ", "\xFF"},  // invalid bytes are kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimmed(c.in), c.want);
  }
}

TEST(Text, WritesEachByteAsTwoLowerCaseHexDigits) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {std::string("\0", 1), "00"},
      {"\x0f\xa0", "0fa0"},        // high nibble first, each byte two digits
      {"\xff\x80\x7f", "ff807f"},  // bytes past 0x7f are not sign-extended
      {"AZ", "415a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(to_hex(c.in), c.want);
  }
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
      {"x\xC2\xA0y\xE3\x80\x80z", {"x", "y", "z"}},  // no-break space, ideographic space
      {"\xFF a", {"\xFF", "a"}},                     // an invalid byte is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split_unicode_white_space(c.in), c.want);
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(Text, SplitKeepsEveryPieceAndSplitOnceCutsAtTheFirst) {
  struct Case {
    std::string_view in;
    Pieces want;
  };
  const Case cases[] = {
      {"", {""}},          {"a", {"a"}},
      {"a,b", {"a", "b"}}, {"a,,b,", {"a", "", "b", ""}},
      {",", {"", ""}},     {"中,文", {"中", "文"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split(c.in, ','), c.want);
  }
}

TEST(Text, CutsAtACharacterBoundaryAndMarksTheCut) {
  EXPECT_EQ(cut_text("abc", 3), "abc");
  EXPECT_EQ(cut_text("aé", 2), "a…");  // never inside a character
}

TEST(Text, SplitsLinesAtLineFeedsDroppingTheirCarriageReturns) {
  struct Case {
    std::string_view in;
    Pieces want;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a CR alone ends no line and is kept
      {"a\r\r\n", {"a\r"}},    // only the CR right before the LF goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split_lines(c.in), c.want);
  }
}

TEST(Text, TrimsLowersJoinsAndReplacesAscii) {
  EXPECT_EQ(trim_ascii(" \t\r\n\v\fa b\n"), "a b");
  EXPECT_EQ(trim_ascii("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // only ASCII white space
  EXPECT_EQ(trim_ascii("   "), "");
  EXPECT_EQ(lower_ascii("INFO Warn 中文 \xC3\x84"), "info warn 中文 \xC3\x84");
  EXPECT_EQ(upper_ascii("info Warn 中文 \xC3\xA4 z@[`{"), "INFO WARN 中文 \xC3\xA4 Z@[`{");
  EXPECT_EQ(lower_ascii("AZ@[`{"), "az@[`{");
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(is_digit(static_cast<char>(c)), c >= '0' && c <= '9') << c;
    EXPECT_EQ(is_ascii_letter(static_cast<char>(c)), letter) << c;  // no byte of a UTF-8 sequence, "@[`{" neither
    EXPECT_EQ(is_ascii_alphanumeric(static_cast<char>(c)), letter || (c >= '0' && c <= '9')) << c;
  }
  const std::string_view views[] = {"a", "", "b"};
  EXPECT_EQ(join(views, ", "), "a, , b");
  EXPECT_EQ(join(std::span<const std::string_view>(), ","), "");
  const std::string strings[] = {"x"};
  EXPECT_EQ(join(strings, ";"), "x");
  struct Case {
    std::string_view in, from, to, want;
  };
  const Case cases[] = {
      {"@A@ and @A@", "@A@", "x", "x and x"},
      {"aaa", "a", "aa", "aaaaaa"},  // the replacement is not searched again
      {"abc", "", "x", "abc"},
      {"abc", "z", "x", "abc"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(replace_all(c.in, c.from, c.to), c.want);
  }
}

TEST(Text, WritesAnOptionalAsSomeOrNone) {
  EXPECT_EQ(some_or_none(std::optional<std::string>()), "None");
  EXPECT_EQ(some_or_none(std::optional<std::string>("2026.3.13")), "Some(\"2026.3.13\")");
  EXPECT_EQ(some_or_none(std::optional<std::string>("")), "Some(\"\")");
  EXPECT_EQ(some_or_none(std::optional<std::string>("中文")), "Some(\"中文\")");
  // What could end the value or the log line early is escaped.
  EXPECT_EQ(some_or_none(std::optional<std::string>("a\"b\\c\nd\re\tf\x01\x1b")),
            "Some(\"a\\\"b\\\\c\\nd\\re\\tf\\u{1}\\u{1b}\")");
  EXPECT_EQ(debug_quoted(""), "\"\"");
  EXPECT_EQ(debug_quoted("中文 \x7f"), "\"中文 \x7f\"");
  EXPECT_EQ(some_or_none(std::optional<std::int64_t>()), "None");
  EXPECT_EQ(some_or_none(std::optional<std::int64_t>(0)), "Some(0)");
  EXPECT_EQ(some_or_none(std::optional<std::uint32_t>(50)), "Some(50)");
  EXPECT_EQ(some_or_none(std::optional<std::int64_t>(-1)), "Some(-1)");
}

}  // namespace
}  // namespace tarnwick
