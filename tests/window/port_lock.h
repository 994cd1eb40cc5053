#pragma once
// Port 18789 in a window test. CTest keeps the window tests whose suite's name
// ends in "OnPort18789" apart from one another (each on a loopback of its own,
// or under the port's lock) and runs every other window test beside them
// (tests/tests.cmake picks them by that name alone). A window test that starts
// a gateway, or needs none to run, takes the port through WindowPortLock
// before anything else; under any other name it fails at once instead of
// racing another test's gateway.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "port/gateway_home.h"

namespace tarnwick::testing {

// The end of the name of every window test suite that takes port 18789: CMake
// builds the window tests' filters from the same text.
inline constexpr std::string_view k_port_suite_suffix = TARNWICK_WINDOW_PORT_SUITE_SUFFIX;

class WindowPortLock {
 public:
  // Throws when the running test's suite is not named for the port, before it
  // waits for the lock.
  WindowPortLock() : m_named(require_port_suite()), m_lock() {}

 private:
  static bool require_port_suite() {
    const auto& unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* test = unit.current_test_info();
    const ::testing::TestSuite* suite = unit.current_test_suite();
    const std::string suite_name = test != nullptr ? test->test_suite_name() : suite != nullptr ? suite->name() : "";
    if (suite_name.ends_with(k_port_suite_suffix)) {
      return true;
    }
    const std::string who = test != nullptr    ? suite_name + "." + test->name()
                            : suite != nullptr ? "the suite " + suite_name
                                               : "code outside any test";
    throw std::logic_error(who +
                           " takes port 18789 but would run beside other tests' gateways: CTest keeps apart "
                           "only the window tests whose suite's name ends in \"" +
                           std::string(k_port_suite_suffix) + "\" (tests/tests.cmake); rename its suite to end so");
  }

  bool m_named;
  PortLock m_lock;
};

}  // namespace tarnwick::testing
