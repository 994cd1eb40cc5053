/*
 * Checks `exit_status_text` on a table: zero and small codes in decimal, a top-bit code in hex,
 * the largest positive code still in decimal, and a signal winning over the code beside it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/process.h"

namespace tarnwick::platform {
namespace {

TEST(ExitStatusText, WritesTheCodeAsTheSystemDoesAndASignalByNumber) {
  struct Case {
    ExitStatus status;
    std::string want;
  };
  const Case cases[] = {
      {{0, {}}, "exit code: 0"},
      {{1, {}}, "exit code: 1"},
      {{static_cast<int>(0xC0000005U), {}}, "exit code: 0xc0000005"},
      {{0x7FFFFFFF, {}}, "exit code: 2147483647"},
      {{-1, 9}, "signal: 9"},
  };
  // Streaming `want` names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.status), c.want) << c.want;
}

}  // namespace
}  // namespace tarnwick::platform
