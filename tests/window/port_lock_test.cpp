// The port's lock in a window test: only a test that CTest keeps apart, by
// its suite's name, may take port 18789 (no window is opened here).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Under another name the test fails before it waits for the port, saying
// which test it is and how to name it.
TEST(WindowPortLock, RefusesATestWhoseSuiteIsNotNamedForThePort) {
  try {
    WindowPortLock lock;
    FAIL() << "a test that CTest runs beside the gateways took the port";
  } catch (const std::logic_error& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("WindowPortLock.RefusesATestWhoseSuiteIsNotNamedForThePort takes port 18789"),
                                HasSubstr("\"OnPort18789\"")));
  }
}

TEST(WindowPortLockOnPort18789, IsTakenByATestWhoseSuiteIsNamedForThePort) { EXPECT_NO_THROW(WindowPortLock lock); }

}  // namespace
}  // namespace tarnwick::testing
