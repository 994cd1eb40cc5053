/*
 * Tests the hand-written shell open matcher against std::regex with the same ECMAScript pattern,
 * on listed cases and on random short texts. It also checks that a megabyte address gets an answer
 * and that a NUL or a failed match yields the exact refusal text.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "webview/plugins/plugin.h"

namespace tarnwick::webview {
namespace {

// This has to be the same text as the plugin's pattern, since the expected refusal below is built
// from it.
constexpr const char* k_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(ShellOpenPattern, AcceptsWebMailAndTelephoneAddressesOnly) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"http://a/", true},
      {"mailto:someone@example.com", true},
      {"tel:12345", true},
      {"https://ab", true},
      {"https://a", false},  // ".+" needs one more character
      {"https://", false},
      {"https:///etc", false},  // no word character after the prefix
      {"https://a\nb", false},  // "." takes no line terminator
      {"https://a\rb", false},
      {"https://ab\n", true},  // "\w+" takes "ab", "." the line feed is not needed
      {"HTTPS://example.com", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"/home", false},
      {"", false},
      {" https://example.com", false},
      {"javascript:alert(1)", false},
      {"mailto:", false},
      {"tel:+49", false},
      {"https://_x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(matches_open_pattern(c.text), c.accepted);
    // Each case is checked against the regex too, so a wrong expectation shows up as a
    // disagreement with the regex.
    EXPECT_EQ(std::regex_search(c.text, std::regex(k_pattern, std::regex::ECMAScript)), c.accepted);
  }
}

// The hand matcher agrees with the regex it replaces on short random texts built
// from the characters that matter.
TEST(ShellOpenPattern, AgreesWithTheRegexOnRandomShortTexts) {
  const std::regex re(k_pattern, std::regex::ECMAScript);
  const std::string prefixes[] = {"", "http://", "https://", "mailto:", "tel:", "http:/", "https:", "tel"};
  // The alphabet holds word and non-word characters, the prefixes' separators, both line
  // terminators, a tab and two bytes above ASCII.
  const std::string alphabet = std::string("aZ9_-./:@ ") + "\n\r\t\x80\xff";
  // The fixed seed gives the same 20000 texts, with tails of zero to four characters, on every
  // run.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = prefixes[rng() % std::size(prefixes)];
    const std::size_t tail = rng() % 5;
    for (std::size_t j = 0; j < tail; ++j) {
      text += alphabet[rng() % alphabet.size()];
    }
    ASSERT_EQ(matches_open_pattern(text), std::regex_search(text, re)) << testing::PrintToString(text);
  }
}

TEST(ShellOpenPattern, AnswersAMegabyteAddressAndRefusesANul) {
  const std::string long_address = "https://" + std::string(1 << 20, 'a');
  EXPECT_EQ(shell_open_refusal(long_address), std::nullopt);
  // A line feed right after the prefix is not a word character, so the matcher refuses without
  // reading the megabyte behind it.
  EXPECT_NE(shell_open_refusal("https://\n" + std::string(1 << 20, 'a')), std::nullopt);

  const std::string refusal =
      std::string("Scoped command argument at position 0 was found, but failed regex ") + "validation " + k_pattern;
  // Built with an explicit length of 11 so the NUL stays in the string.
  EXPECT_EQ(shell_open_refusal(std::string("https://a\0b", 11)), refusal);
  EXPECT_EQ(shell_open_refusal(std::string("https://ab\0", 11)), refusal);
  EXPECT_EQ(shell_open_refusal("/home"), refusal);
}

}  // namespace
}  // namespace tarnwick::webview
