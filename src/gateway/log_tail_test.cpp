/*
 * Checks read_last_lines in several ways: against fixed line-cutting cases, and against splitting
 * the whole file, for sizes across block boundaries. It also checks the decoding of GBK, UTF-16
 * and marked UTF-8 tails, the error cases, and decode_gbk's replacement rules. The fixture
 * rewrites one scratch file per case, and its tail helper fails the test when reading errors.
 */
#include "gateway/log_tail.h"

#include <gtest/gtest.h>

#include <random>

#include "support/scratch.h"
#include "util/text.h"

namespace tarnwick::gateway {
namespace {

using testing::ScratchHome;
using testing::write_text;
using Lines = std::vector<std::string>;

class LogTail : public ::testing::Test {
 protected:
  std::string file(std::string_view bytes) {
    const auto path = m_home.path() / "log.txt";
    write_text(path, bytes);
    return path.string();
  }
  // On a read error the expectation fails and an empty list is returned, so the caller's
  // comparison reports the case too.
  Lines tail(std::string_view bytes, std::size_t count) {
    auto r = read_last_lines(file(bytes), count);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : Lines{};
  }
  ScratchHome m_home;
};

TEST_F(LogTail, CutsLinesAsALineReaderDoes) {
  struct Case {
    std::string bytes;
    std::size_t count;
    Lines want;
  };
  // These cases fix the line rules: a carriage return is dropped only before a line feed, empty
  // lines count, a final line feed adds no line, and count 0 gives nothing.
  const Case cases[] = {
      {"", 5, {}},
      {"a\nb\nc\n", 2, {"b", "c"}},
      {"a\nb\nc", 2, {"b", "c"}},        // a last line without a line feed
      {"a\r\nb\r\n", 5, {"a", "b"}},     // CR before LF dropped
      {"a\rb\n", 1, {"a\rb"}},           // a lone CR stays
      {"a\n\n\nb\n", 3, {"", "", "b"}},  // empty lines count
      {"\n", 3, {""}},
      {"\n\n", 1, {""}},
      {"a\nb\n", 0, {}},
      {"only", 1, {"only"}},
      {"\xEF\xBB\xBF"
       "first\nsecond\n",
       2,
       {"\xEF\xBB\xBF"
        "first",
        "second"}},  // a valid UTF-8 file keeps its mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(tail(c.bytes, c.count), c.want);
  }
}

TEST_F(LogTail, AgreesWithReadingTheWholeFileAcrossBlockBoundaries) {
  // A fixed seed produces the same text on every run.
  std::mt19937 rng(7);
  // The sizes sit around the 64 KiB block so that the backward scan crosses block ends; 300000
  // spans several blocks.
  for (const std::size_t size : {10U, 1000U, 65535U, 65536U, 65537U, 300000U}) {
    std::string text;
    while (text.size() < size) {
      const auto len = rng() % 200;
      text += std::string(len, static_cast<char>('a' + rng() % 26));
      text += (rng() % 5 == 0) ? "\r\n" : "\n";
    }
    text.resize(size);  // sometimes ends mid-line, sometimes after CR
    const auto all = split_lines(text);
    // 100000 exceeds the lines present, so the whole file is expected.
    for (const std::size_t count : {1U, 7U, 500U, 100000U}) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " count " << count);
      // The expected tail is the last count lines of split_lines over the whole text.
      const std::size_t from = all.size() > count ? all.size() - count : 0;
      EXPECT_EQ(tail(text, count), Lines(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()));
    }
  }
}

TEST_F(LogTail, DecodesLinesThatAreNotUtf8) {
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t count;
    Lines want;
  };
  // The second case shows the whole tail read as GBK once any line is invalid, which turns a valid
  // UTF-8 line into a GBK reading plus a replacement. The third shows that an invalid line before
  // the tail changes nothing.
  const Case cases[] = {
      {"GBK", "\xC4\xE3\xBA\xC3\n\xCA\xC0\xBD\xE7\n", 5, {"你好", "世界"}},
      {"UTF-8 lines and one GBK line: all as GBK", "ok\n\xC4\xE3\n\xE4\xBD\xA0\n", 5, {"ok", "你", "浣\xEF\xBF\xBD"}},
      {"a GBK line before the tail does not change the tail", "\xC4\xE3\n\xE4\xBD\xA0\nb\n", 2, {"你", "b"}},
      {"UTF-16LE with its mark",
       std::string("\xFF\xFE"
                   "a\0\n\0\x60\x4F\r\0\n\0",
                   12),
       5,
       {"a", "你"}},
      {"UTF-16LE tail",
       std::string("\xFF\xFE"
                   "a\0\n\0b\0\n\0c\0",
                   12),
       2,
       {"b", "c"}},
      {"UTF-16BE with its mark", std::string("\xFE\xFF\0a\0\n\x4F\x60", 8), 5, {"a", "你"}},
      {"UTF-16 half a unit at the end",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       5,
       {"a\xEF\xBF\xBD"}},
      {"a UTF-8 mark with an invalid line: lossy UTF-8 without the mark",
       "\xEF\xBB\xBF"
       "a\n\xFF\n",
       5,
       {"a", "\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tail(c.bytes, c.count), c.want);
  }
}

// A missing path and a directory path both give an error.
TEST_F(LogTail, MissingFilesAndFoldersAreErrors) {
  EXPECT_FALSE(read_last_lines((m_home.path() / "missing.log").string(), 5).has_value());
  EXPECT_FALSE(read_last_lines(m_home.path().string(), 5).has_value());
}

TEST(GbkDecoding, ReplacesMalformedSequencesAsTheWebDecoderDoes) {
  struct Case {
    std::string bytes, want;
  };
  // These cases follow decode_gbk's rules: 0x80 becomes the euro sign, and an ASCII byte after a
  // lead byte is kept. A lead byte with a bad trail byte becomes one replacement, and so does an
  // unmapped four-byte sequence.
  const Case cases[] = {
      {"\xC4\xE3\xBA\xC3", "你好"},
      {"plain ascii", "plain ascii"},
      {"\x80", "€"},
      {"\x81\x30\x81\x30", "\xC2\x80"},  // a four-byte sequence
      {"\xC4", "\xEF\xBF\xBD"},          // cut short at the end
      {"\xC4\x0A"
       "b",
       "\xEF\xBF\xBD\nb"},  // an ASCII byte after a lead byte is kept
      {"\x81\xFF"
       "b",
       "\xEF\xBF\xBD"
       "b"},  // lead and invalid trail: one replacement
      {"\xFF\xC4\xE3", "\xEF\xBF\xBD你"},
      {"\x84\x31\xA5\x30"
       "x",
       "\xEF\xBF\xBD"
       "x"},  // an unmapped four-byte sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_gbk(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::gateway
