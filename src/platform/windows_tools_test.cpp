/*
 * Table tests for the Windows tool readers, using port 18789 and a fixed now of 10:00:00.9. Each
 * reader gets well-formed lines, lines cut short or malformed, values out of range and Unicode
 * spacing, and each row is tagged with SCOPED_TRACE.
 */
#include "platform/windows_tools.h"

#include <gtest/gtest.h>

namespace tarnwick::platform::windows {
namespace {

TEST(WindowsTools, ReadsTheListenerPidOfANetstatLine) {
  struct Case {
    std::string line;
    std::optional<std::uint32_t> want;
  };
  // The rows check that a trailing carriage return is tolerated and that ESTABLISHED and
  // lower-case listening are refused. They also accept a leading plus and reject 2^32 for
  // overflowing 32 bits. A no-break space still separates the pid, and a longer port still matches
  // through the substring test.
  const Case cases[] = {
      {"  TCP    127.0.0.1:18789        0.0.0.0:0              LISTENING       4321", 4321},
      {"  TCP    [::1]:18789            [::]:0                 LISTENING       4321\r", 4321},
      {"  TCP    127.0.0.1:18789        127.0.0.1:50123        ESTABLISHED     4321", std::nullopt},
      {"  TCP    127.0.0.1:18790        0.0.0.0:0              LISTENING       77", std::nullopt},
      {"  TCP    127.0.0.1:18789        0.0.0.0:0              LISTENING", std::nullopt},  // truncated
      {"  TCP    127.0.0.1:18789        0.0.0.0:0              listening       4321", std::nullopt},
      {"TCP 127.0.0.1:18789 0.0.0.0:0 LISTENING +12", 12},
      {"TCP 127.0.0.1:18789 0.0.0.0:0 LISTENING 4294967296", std::nullopt},  // above 32 bits
      {"TCP 127.0.0.1:18789 0.0.0.0:0 LISTENING\xC2\xA0"
       "99",
       99},                                             // no-break space
      {"TCP 0.0.0.0:187890 0.0.0.0:0 LISTENING 5", 5},  // a plain substring test
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_netstat_pid(c.line, 18789), c.want);
  }
}

TEST(WindowsTools, ReadsTheMemoryColumnOfTasklist) {
  struct Case {
    std::string output;
    std::optional<double> want;
  };
  // 123456 / 1024 = 120.5625 and 812 / 1024 = 0.79296875. A leading blank line is skipped, the
  // INFO notice has too few fields, and "n/a" is not a number.
  const Case cases[] = {
      {"\"node.exe\",\"4321\",\"Console\",\"1\",\"123,456 K\"\r\n", 120.5625},
      {"\r\n\"node.exe\",\"4321\",\"Console\",\"1\",\"812 K\"\r\n", 0.79296875},
      {"\"node.exe\",\"4321\",\"Console\",\"1\",\"123\xC2\xA0"
       "456 K\"",
       120.5625},
      {"INFO: No tasks are running which match the specified criteria.\r\n", std::nullopt},
      {"\"a\",\"b\",\"c\",\"d\",\"n/a\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(tasklist_memory_mb(c.output), c.want);
  }
}

TEST(WindowsTools, ComputesTheAgeFromTheWmicCreationTime) {
  // The 900 ms fraction of now matters only when the creation time lies after it.
  const LocalDateTime now{2025, 1, 1, 10, 0, 0, 900'000'000};
  const std::string header = "\r\nNode,CreationDate,KernelModeTime,UserModeTime\r\n";
  struct Case {
    std::string data;
    std::optional<std::int64_t> want;
  };
  // 09:30:00 is 1800 s before 10:00:00, and its .5 and +480 are ignored. The leap-day row is 307
  // days and 10 hours before now, so it spans a year boundary. In the two-line row, 09:59:59 is
  // the last line and gives 1 s.
  const Case cases[] = {
      {"HOST,20250101093000.500000+480,156250,312500\r\n", 1800},
      {"HOST,20240229000000.000000+000,1,1\r\n", 307 * 86400 + 10 * 3600},        // a leap day
      {"HOST,20250230093000.000000+480,1,1\r\n", std::nullopt},                   // 30 February
      {"HOST,20250101243000.000000+480,1,1\r\n", std::nullopt},                   // hour 24
      {"HOST,2025010109300,1,1\r\n", std::nullopt},                               // 13 characters
      {"HOST,20250101100001.000000+480,1,1\r\n", 0},                              // 0.1 s after now, toward zero
      {"HOST,20250101100002.000000+480,1,1\r\n", -1},                             // after now
      {"HOST,20250101093000.0+480,1,1\r\nHOST,20250101095959.0+480,1,1\r\n", 1},  // the last line counts
      {"HOST,20250101095959.0+480,1,1\r\nHOST,garbage-garbage-x,1,1\r\n", 1},     // an invalid line is passed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(wmic_age_seconds(header + c.data, now), c.want);
  }
  // The first line is always passed over, even when it holds data.
  EXPECT_EQ(wmic_age_seconds("HOST,20250101093000.5+480,1,1", now), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform::windows
