/*
 * Checks the display cleaning from outside. clean_message_text gets whole texts in plain mode, in
 * markdown mode, or in both where time stamps must go alike. LineCleaner, fed one line at a time,
 * must give what clean_message_text gives for the whole text. PieceCleaner, fed a text cut at
 * every byte, must give what strip_escape_sequences gives for the uncut text. Each case table runs
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "chat/clean_text.h"

#include <gtest/gtest.h>

#include "util/escape_codes.h"

namespace tarnwick::chat {
namespace {

const std::string k_esc = "\x1b";
const std::string k_marker = "Sender (untrusted metadata):";

struct Case {
  std::string name, in, want;
};

// Escape codes are stripped from the whole text before it is split into lines, which is why a
// sequence cut by a line feed still goes whole. A line that begins with '[' and holds "GMT"
// anywhere loses everything up to its first ']', so "[note] call at 10 GMT" keeps "call at 10
// GMT". In a fenced sender block the JSON object stays and only its fences go; without a fence,
// everything up to the first blank line goes.
TEST(CleanMessageText, PlainTextLosesCodesSenderBlocksFencesBlanksAndTimeStamps) {
  const Case cases[] = {
      {"colour codes", k_esc + "[31mred" + k_esc + "[0m", "red"},
      {"lone escape inside", "a" + k_esc + "b", "ab"},
      {"unfinished sequence", "ok" + k_esc + "[12", "ok"},
      {"escape at the end", "ok" + k_esc, "ok"},
      {"a sequence may run over a line end", "a" + k_esc + "[1\n2mb", "ab"},
      {"windows line ends", "one\r\ntwo\r\n", "one\ntwo"},
      {"time stamp prefix", "[Mon 2026-03-16 09:00 GMT+8] 你好", "你好"},
      {"time stamp alone", "[Mon 2026-03-16 09:00 GMT+8]\nnext", "next"},
      {"bracket without GMT", "[note] x", "[note] x"},
      {"GMT without closing bracket", "[GMT x", "[GMT x"},
      {"GMT anywhere", "[note] call at 10 GMT", "call at 10 GMT"},
      {"bare fences", "```\n  ```json  \nkept", "kept"},
      {"fence with another word stays", "```python\nx", "```python\nx"},
      {"indentation is lost", "def f():\n    return 1", "def f():\nreturn 1"},
      {"sender block", k_marker + "\n```json\n{\"label\":\"x\",\"id\":\"1\"}\n```\nHello",
       "{\"label\":\"x\",\"id\":\"1\"}\nHello"},
      // Without a fence the block ends at the first blank line.
      {"sender block without fence", k_marker + "\n{\"label\":\"x\"}\n\nHello\nWorld", "Hello\nWorld"},
      {"sender block to the end", k_marker + "\n{\"label\":\"x\"}\nHello", ""},
      {"empty", "", ""},
      {"blank lines only", "\n  \n\t\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_message_text(c.in), c.want);
  }
}

// A stamp counts only in the exact shape "[Ddd YYYY-MM-DD HH:MM", then either ']' or one space, a
// zone of letters, digits and "+-:/_", and ']'. In "[Wed 2026-12-16 19:47 UTC]" the zone sits at
// bytes 22 to 24 and ']' at 25, so 26 bytes go. Seconds, words after the zone or a missing ']'
// break the shape, and none of those holds "GMT" for the fallback.
TEST(CleanMessageText, TheGatewaysTimeStampGoesInEveryZoneItNames) {
  const Case cases[] = {
      {"UTC", "[Wed 2026-12-16 19:47 UTC] Hello", "Hello"},
      {"a zone with a letter name", "[Wed 2026-12-16 14:47 EST] Hello", "Hello"},
      {"an offset in hours", "[Thu 2026-12-17 03:47 GMT+8] 你好", "你好"},
      {"an offset with minutes", "[Thu 2026-12-17 01:17 GMT+5:30] hi", "hi"},
      {"a negative offset", "[Wed 2026-12-16 07:47 GMT-12] hi", "hi"},
      {"a zone named by its place", "[Wed 2026-12-16 14:47 America/New_York] hi", "hi"},
      {"no zone", "[Sun 2026-12-20 19:47] hi", "hi"},
      {"the stamp alone", "[Wed 2026-12-16 19:47 UTC]\nnext", "next"},
      {"only the first bracket goes", "[Wed 2026-12-16 19:47 UTC] [note] x", "[note] x"},
      // What a user may well type stays.
      {"a weekday alone", "[Wed] standup", "[Wed] standup"},
      {"a date without a time", "[Wed 2026-12-16] plan", "[Wed 2026-12-16] plan"},
      {"not a weekday", "[Day 2026-12-16 19:47 UTC] x", "[Day 2026-12-16 19:47 UTC] x"},
      {"seconds", "[Wed 2026-12-16 19:47:05 UTC] x", "[Wed 2026-12-16 19:47:05 UTC] x"},
      {"words after the zone", "[Wed 2026-12-16 19:47 UTC or so] x", "[Wed 2026-12-16 19:47 UTC or so] x"},
      {"not in front", "see [Wed 2026-12-16 19:47 UTC] x", "see [Wed 2026-12-16 19:47 UTC] x"},
      {"unclosed", "[Wed 2026-12-16 19:47 UTC x", "[Wed 2026-12-16 19:47 UTC x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_message_text(c.in), c.want);
    EXPECT_EQ(clean_message_text(c.in, CleanMode::markdown), c.want);
  }
}

// Blank lines at either end go, but the two between paragraphs stay. In the sender block only the
// fence that closes the sender's object is dropped, so a later "```sh" block keeps both of its
// fences.
TEST(CleanMessageText, MarkdownKeepsBlankLinesFencesAndIndentation) {
  const Case cases[] = {
      {"paragraphs", "\n\nFirst\n\n\nSecond\n\n", "First\n\n\nSecond"},
      {"code block", "```python\ndef f():\n    return 1\n```", "```python\ndef f():\n    return 1\n```"},
      {"bare fence stays", "```\nx\n```", "```\nx\n```"},
      {"list with nesting", "- a\n  - b", "- a\n  - b"},
      {"codes still go", k_esc + "[1mbold" + k_esc + "[0m\r\n", "bold"},
      {"time stamp still goes", "[Mon 2026-03-16 09:00 GMT+8] hi", "hi"},
      // The sender's object stays as in plain text; its closing fence goes
      // rather than open a code block.
      {"sender block", k_marker + "\n```json\n{\"label\":\"x\"}\n```\nHello\n```sh\nls\n```",
       "{\"label\":\"x\"}\nHello\n```sh\nls\n```"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_message_text(c.in, CleanMode::markdown), c.want);
  }
}

TEST(CleanMessageText, LineByLineGivesTheSameAsWhole) {
  // No blank line is kept first or last here; there clean_message_text would trim and this plain
  // joining would not, so the two results can be compared directly.
  const std::string text = k_marker + "\n```json\n{\"label\":\"x\"}\n```\nHello\n\n```c\n  int x;\n```";
  for (const auto mode : {CleanMode::plain, CleanMode::markdown}) {
    LineCleaner cleaner(mode);
    std::string joined;
    std::size_t start = 0;
    // Together with the break below, this also takes the text after the last line feed, even when
    // that text is empty.
    while (start <= text.size()) {
      const auto nl = text.find('\n', start);
      const auto line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (auto kept = cleaner.line(line)) joined += (joined.empty() ? "" : "\n") + *kept;
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    EXPECT_EQ(joined, clean_message_text(text, mode));
  }
}

// A reply streamed in parts is cleaned of escape sequences as the whole text's
// stripping cleans it, wherever the text is cut.
TEST(StreamedReplyCleaning, ReadsEscapeSequencesAsTheWholeTextsStripping) {
  // The texts include a sequence running over a line feed, lone ESC bytes and a sequence left
  // unfinished at the end, which finish must drop. Each one is short enough to be held whole
  // across any cut.
  const std::string texts[] = {
      k_esc + "[1;31mred" + k_esc + "[0m plain", "a" + k_esc + "b" + k_esc + "[2K" + k_esc + "[?25lc",
      k_esc + "[1\n2mline\nnext" + k_esc,        "ok" + k_esc + "[12;",
      k_esc + k_esc + "[m" + k_esc + "x",
  };
  for (const auto& text : texts) {
    const std::string want = strip_escape_sequences(text);
    // The cut runs from 0 to the full size, so one of the two pieces may be empty.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(text) + " cut at " + std::to_string(cut));
      PieceCleaner cleaner;
      std::string out = cleaner.feed(text.substr(0, cut));
      out += cleaner.feed(text.substr(cut));
      out += cleaner.finish();
      EXPECT_EQ(out, want);
    }
  }
}

}  // namespace
}  // namespace tarnwick::chat
