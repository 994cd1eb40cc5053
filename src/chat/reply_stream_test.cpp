/*
 * Tests ReplyStream through pieces_of, which feeds the reads in order and collects the non-empty
 * pieces. The pieces must be whole lines with their line feeds, with noise and blank lines at
 * either end dropped, and multibyte characters must stay unbroken wherever a read ends.
 * is_noise_line is checked on its own.
 */
#include "chat/reply_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick::chat {
namespace {

// Feeds the reads in order and answers the pieces handed on (empty ones left out).
std::vector<std::string> pieces_of(const std::vector<std::string>& reads) {
  ReplyStream stream;
  std::vector<std::string> out;
  for (const auto& r : reads) {
    if (auto p = stream.feed(r); !p.empty()) out.push_back(p);
  }
  if (auto p = stream.finish(); !p.empty()) out.push_back(p);
  return out;
}

TEST(ReplyStream, HandsOnWholeLinesWithTheirLineFeeds) {
  struct Case {
    std::string name;
    std::vector<std::string> reads;
    std::vector<std::string> want;
  };
  // In "a blank line at a read boundary stays", the blank line is held after the first read and
  // comes out in front of World.
  const Case cases[] = {
      {"two reads, two lines", {"Hello\n", "World\n"}, {"Hello\n", "World\n"}},
      {"a word split between reads waits", {"Hel", "lo wor", "ld\n"}, {"Hello world\n"}},
      {"the last line needs no line feed", {"a\nb"}, {"a\n", "b\n"}},
      {"a blank line at a read boundary stays", {"Hello\n", "\nWorld\n"}, {"Hello\n", "\nWorld\n"}},
      {"blank lines in front and at the end go", {"\n\n", "Hi\n\n\n"}, {"Hi\n"}},
      {"noise in the same read", {"[INFO] gateway up\nHello\n"}, {"Hello\n"}},
      {"noise only", {"[WARN] x\n(node:1) ExperimentalWarning: y\n\n"}, {}},
      {"code keeps its indentation", {"```py\n    x = 1\n```\n"}, {"```py\n    x = 1\n```\n"}},
      {"carriage returns and codes", {"\x1b[32mok\x1b[0m\r\n"}, {"ok\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieces_of(c.reads), c.want);
  }
}

TEST(ReplyStream, NeverSplitsACharacterWhereverAReadEnds) {
  const std::string text = "中文回复 😀 done\n";
  // The cut runs from 1 to size - 1, so both reads are non-empty. The text is one line, so the
  // first read is held whole and exactly one piece comes out.
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const auto got = pieces_of({text.substr(0, cut), text.substr(cut)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], text);
  }
}

TEST(ReplyStream, ALongChineseReplyInSmallReadsHasNoReplacementCharacters) {
  std::string text;
  // Each repetition is twelve three-byte characters, 36 bytes, so the text is 7200 bytes plus a
  // line feed. Reads of 1024 bytes, not a multiple of 3, end inside characters.
  for (int i = 0; i < 200; ++i) text += "这是一段很长的中文回复。";
  text += "\n";
  ReplyStream stream;
  std::string got;
  for (std::size_t i = 0; i < text.size(); i += 1024) got += stream.feed(text.substr(i, 1024));
  got += stream.finish();
  EXPECT_EQ(got, text);
}

TEST(NoiseLine, KnowsTheAgentsChatter) {
  struct Case {
    std::string line;
    bool noise;
  };
  // Level tags count only at the start of a line, so "x [INFO] y" is text.
  const Case cases[] = {
      {"", true},
      {"[ERROR] boom", true},
      {"x [INFO] y", false},
      {"{\"label\":\"a\",\"id\":\"b\"}", true},
      {"HTTP route registered: /x", true},
      {"2026-03-14 10:00:00 INFO started", true},
      {"2026-03-14 INFO ok", false},             // shorter than 24 bytes
      {"Sales report INFO for 2026-03", false},  // no date in front
      {"plain text", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_noise_line(c.line), c.noise);
  }
}

}  // namespace
}  // namespace tarnwick::chat
