/*
 * Table tests for the Windows rules that run on any machine. They cover argument quoting and whole
 * command lines, caret escaping for cmd.exe, parent folders, and the extended path with its
 * candidate list. SCOPED_TRACE tags each row, so a failure names its input.
 */
#include "platform/windows_rules.h"

#include <gtest/gtest.h>

namespace tarnwick::platform::windows {
namespace {

TEST(WindowsRules, QuotesArgumentsByTheRuntimeConvention) {
  struct Case {
    std::string in, want;
  };
  // These are C++ literals, so each backslash is written twice. "a\\\"b" is the text a\"b, and its
  // expected result is a\\\"b.
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"回复 OK", "\"回复 OK\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},              // no quote: backslashes stay single
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // before the closing quote: doubled
      {"a\\\"b", "a\\\\\\\"b"},                // backslash before a quote: doubled plus one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote_arg(c.in), c.want);
  }
  // Only the argument with a space is quoted, and the program is always in quotes.
  EXPECT_EQ(command_line("C:\\Program Files\\nodejs\\openclaw.cmd", {"agent", "回复 OK"}),
            "\"C:\\Program Files\\nodejs\\openclaw.cmd\" agent \"回复 OK\"");
}

TEST(WindowsRules, EscapesEveryCmdMetacharacter) {
  struct Case {
    std::string in, want;
  };
  // In the last row, quote_arg yields "say \"a&b\"". Every quote then gets a caret, so each
  // backslash stays in front of ^".
  const Case cases[] = {
      {"a&b", "^\"a^&b^\""},
      {"%PATH%", "^\"^%PATH^%^\""},
      {"x|y>z", "^\"x^|y^>z^\""},
      {"say \"a&b\"", "^\"say \\^\"a^&b\\^\"^\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cmd_escape_arg(c.in), c.want);
  }
  // A line feed needs the bypass, while a metacharacter is left to escaping.
  EXPECT_TRUE(needs_cmd_bypass("line1\nline2"));
  EXPECT_FALSE(needs_cmd_bypass("a&b"));
}

TEST(WindowsRules, ParentFolders) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // The rows cover both separators, a bare name whose parent is empty text, a drive root that has
  // none, and a file right under a root.
  const Case cases[] = {
      {"C:\\Users\\u\\.openclaw\\env", "C:\\Users\\u\\.openclaw"},
      {"C:/Users/u/file", "C:/Users/u"},
      {"env", ""},
      {"C:\\file", "C:\\"},
      {"C:\\", std::nullopt},
      {"~/.openclaw\\env", "~/.openclaw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parent(c.in), c.want);
  }
}

TEST(WindowsRules, ExtendedPathAndCandidates) {
  // The entries are joined with semicolons in a fixed order: the home folders, then the fixed
  // folders, then the inherited value.
  EXPECT_EQ(extended_path(std::string("C:\\Users\\u"), std::string("C:\\Windows")),
            "C:\\Users\\u\\AppData\\Roaming\\npm;C:\\Users\\u\\.local\\bin;C:\\nvm4w\\nodejs;"
            "C:\\Program Files\\nodejs;C:\\Windows");
  // With no home and an empty inherited value, only the two fixed folders remain.
  EXPECT_EQ(extended_path(std::nullopt, std::string("")), "C:\\nvm4w\\nodejs;C:\\Program Files\\nodejs");
  EXPECT_EQ(openclaw_candidates(std::nullopt).size(), 2U);
  // With a home, its script path sits at index 1, between the two fixed ones.
  EXPECT_EQ(openclaw_candidates(std::string("C:\\Users\\u"))[1], "C:\\Users\\u\\AppData\\Roaming\\npm\\openclaw.cmd");
}

}  // namespace
}  // namespace tarnwick::platform::windows
