/*
 * Gives a suite shared real windows so each test need not start its own. SharedWindow opens one
 * WindowSession when the suite starts, waits up to 90 seconds for the frame, shows the debug
 * pages, and closes it when the suite ends. ThemedWindows keeps a static map from theme name to
 * window. The first test run with a theme opens that theme's window, and later tests reuse it.
 * Each test's `s` borrows the window, and `dark` is checked against the theme before the test body
 * runs.
 */
#pragma once
// Windows opened once on a prepared home and shared by the tests of a suite:
// one in the system's colours, or one per theme, named by `Prefix` (as are a
// themed window's screenshots).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {

template <const char* Prefix, void (*Prepare)(const std::filesystem::path&)>
class SharedWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    using namespace std::chrono_literals;
    s = std::make_unique<WindowSession>(Prefix, std::vector<std::string>{}, Prepare);
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
    ASSERT_TRUE(show_debug_pages(*s));
  }
  static void TearDownTestSuite() { s.reset(); }
  static inline std::unique_ptr<WindowSession> s;
};

template <const char* Prefix, void (*Prepare)(const std::filesystem::path&)>
class ThemedWindows : public ::testing::TestWithParam<Theme> {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    // operator[] inserts an empty pointer for a new theme, so `!window` is true only on that
    // theme's first test.
    auto& window = windows[GetParam().name];
    if (!window) {
      window = std::make_unique<WindowSession>(std::string(Prefix) + "-" + GetParam().name, GetParam().env, Prepare);
      ASSERT_TRUE(window->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
      ASSERT_TRUE(show_debug_pages(*window));
    }
    // The map owns the window; `s` only borrows it and stays valid until TearDownTestSuite clears
    // the map.
    s = window.get();
    dark = s->execute("return matchMedia('(prefers-color-scheme: dark)').matches").get<bool>();
    // Only the theme named "dark" may report a dark colour scheme; every other theme must report
    // light.
    ASSERT_EQ(dark, std::string(GetParam().name) == "dark");
  }
  static void TearDownTestSuite() { windows.clear(); }
  // For example, a Prefix of "settings", the theme "dark" and "menu" give
  // "settings-dark-menu.png".
  std::string shot(const std::string& what) {
    return std::string(Prefix) + "-" + GetParam().name + "-" + what + ".png";
  }
  static inline std::map<std::string, std::unique_ptr<WindowSession>> windows;
  WindowSession* s = nullptr;
  bool dark = false;
};

}  // namespace tarnwick::testing
