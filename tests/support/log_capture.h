#pragma once
// What the logger writes while a capture lives, under a filter of the test's
// choosing, without colours; the default logger ("info") is put back at its end.
// Only one capture at a time: the logger writes to standard error, which is
// what is captured.
//
//   testing::LogCapture log("tarnwick::commands::skills=debug");
//   ... run the code under test ...
//   EXPECT_NE(log.text().find("clawhub command executed successfully"), std::string::npos);
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/log.h"

namespace tarnwick::testing {

class LogCapture {
 public:
  explicit LogCapture(const std::string& filter = "info") {
    log::init(filter, std::string("never"));
    ::testing::internal::CaptureStderr();
  }
  ~LogCapture() { static_cast<void>(text()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Ends the capture (the first call) and answers everything written during it.
  const std::string& text() {
    if (!m_text) {
      m_text = ::testing::internal::GetCapturedStderr();
      log::init(std::string("info"), std::nullopt);
    }
    return *m_text;
  }

  // Whether a record's whole message is `message`.
  bool has_line(const std::string& message) {
    const std::string& all = text();
    for (std::size_t at = all.find(message); at != std::string::npos; at = all.find(message, at + 1)) {
      const std::size_t end = at + message.size();
      const bool starts = at >= 2 && all.compare(at - 2, 2, "] ") == 0;
      if (starts && (end == all.size() || all[end] == '\n')) return true;
    }
    return false;
  }

 private:
  std::optional<std::string> m_text;
};

}  // namespace tarnwick::testing
