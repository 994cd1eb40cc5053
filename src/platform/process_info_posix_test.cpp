/*
 * Tests the /proc readers on fixed texts, on this process and on children started with spawn.
 * 0x7FFFFFF0 is used as an id that no process has. The gone and wait_until_gone helpers poll a
 * child's stat file until it is missing or shows a zombie, so the tests wait for a real ending
 * instead of a fixed sleep. Children start in a new session, so their process group differs from
 * the test's own.
 */
#include "platform/process_info.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"

namespace tarnwick::platform {
namespace {

TEST(ProcessInfo, ParsesStatusAndStatTexts) {
  EXPECT_EQ(parse_resident_kib("Name:\tnode\nVmPeak:\t  900 kB\nVmRSS:\t  123456 kB\nThreads:\t7\n"), 123456U);
  EXPECT_EQ(parse_resident_kib("Name:\tkthreadd\nThreads:\t1\n"), std::nullopt);  // a kernel thread
  EXPECT_EQ(parse_resident_kib("VmRSS:\t  12 MB\n"), std::nullopt);

  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 20 21\n";
  EXPECT_EQ(parse_start_ticks("42 (node)" + tail), 987654U);
  // The name is "a) b (c) d", so only a search for the last ')' finds the true end of the name.
  EXPECT_EQ(parse_start_ticks("42 (a) b (c) d)" + tail), 987654U);  // parentheses and blanks in the name
  // The text ends before field 22, so there is no start time.
  EXPECT_EQ(parse_start_ticks("42 (node) S 1 2 3\n"), std::nullopt);
  EXPECT_EQ(parse_start_ticks("garbage"), std::nullopt);
}

TEST(ProcessInfo, ReadsOurOwnProcess) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  const auto kib = resident_kib(self);
  ASSERT_TRUE(kib.has_value());
  EXPECT_GT(*kib, 100U);
  const auto age = process_age_seconds(self);
  ASSERT_TRUE(age.has_value());
  EXPECT_GE(*age, -0.02);  // clock ticks round the start time
  EXPECT_LT(*age, 3600.0);
  EXPECT_EQ(resident_kib(0x7FFFFFF0U), std::nullopt);
  EXPECT_EQ(process_age_seconds(0x7FFFFFF0U), std::nullopt);

  EXPECT_EQ(process_group_of(self), static_cast<std::uint32_t>(::getpgrp()));
  EXPECT_EQ(process_group_of(0x7FFFFFF0U), std::nullopt);
  const auto line = process_command_line(self);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("tarnwick_tests"), std::string::npos) << *line;
  EXPECT_EQ(process_command_line(0x7FFFFFF0U), std::nullopt);
  // The explicit length 29 is needed because a string_view built from the literal alone would stop
  // at the first NUL.
  EXPECT_EQ(joined_command_line(std::string_view("node\0/x/openclaw.mjs\0gateway\0", 29)),
            "node /x/openclaw.mjs gateway");
}

bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // A file that cannot be read (the process was reaped) or a state of Z both count as gone.
  return !stat || text.find(") Z ") != std::string::npos;
}

bool wait_until_gone(pid_t pid) {
  // Polls at most 200 times, 10 ms apart: about two seconds.
  for (int i = 0; i < 200 && !gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return gone(pid);
}

// A lock's holder is named by its id and start time: a process that ended,
// also one its parent has not collected yet, holds nothing.
TEST(ProcessInfo, TellsARunningProcessFromOneThatEnded) {
  EXPECT_EQ(own_pid(), static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(process_running(own_pid()));
  const auto ticks = process_start_ticks(own_pid());
  ASSERT_TRUE(ticks.has_value());
  EXPECT_EQ(process_start_ticks(own_pid()), ticks);
  // pid 1 belongs to another user, so kill fails with EPERM, which still counts as running.
  EXPECT_TRUE(process_running(1));  // not ours to signal, but running
  EXPECT_FALSE(process_running(0));
  EXPECT_FALSE(process_running(0x7FFFFFF0U));
  EXPECT_EQ(process_start_ticks(0x7FFFFFF0U), std::nullopt);

  // Output is piped by default, and the test closes both read ends at once because it never reads
  // them.
  auto child = spawn({"/bin/sh", {"-c", "exit 0"}, {}, {}, /*new_session=*/true});
  ASSERT_TRUE(child.has_value());
  ::close(child->out_fd);
  ::close(child->err_fd);
  const auto pid = static_cast<std::uint32_t>(child->pid);
  // The child has exited but has not been collected yet: a zombie, which process_running must
  // report as ended.
  ASSERT_TRUE(wait_until_gone(child->pid));  // a zombie until collected
  EXPECT_FALSE(process_running(pid));
  ASSERT_TRUE(wait_child(child->pid).has_value());
  // After wait_child reaps it, kill itself fails, so the result is still false.
  EXPECT_FALSE(process_running(pid));
}

TEST(ProcessInfo, EndsAProcessTogetherWithWhatItStarted) {
  struct Case {
    const char* script;
    bool force;
  };
  // Both scripts print the background sleep's pid and wait for it. The second ignores SIGTERM, so
  // only the forced SIGKILL ends it.
  const Case cases[] = {
      {"sleep 30 & echo $!; wait", false},
      {"trap '' TERM; sleep 30 & echo $!; wait", true},  // ignores the polite request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = spawn({"/bin/sh", {"-c", c.script}, {}, {}, /*new_session=*/true});
    ASSERT_TRUE(child.has_value());
    char buf[32] = {};
    // The read blocks until the shell has printed the pid. The buffer keeps one byte of zeroes, so
    // stoi sees a terminated string and stops at the newline.
    ASSERT_GT(::read(child->out_fd, buf, sizeof buf - 1), 0);
    ::close(child->out_fd);
    ::close(child->err_fd);
    const pid_t grandchild = std::stoi(buf);
    // The new session makes the shell lead its own group, which the sleep inherits. The group
    // signal therefore reaches the grandchild, where the test's own group would have been skipped.
    signal_process_and_group(static_cast<std::uint32_t>(child->pid), c.force);
    const auto status = wait_child(child->pid);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->signal, c.force ? SIGKILL : SIGTERM);
    EXPECT_TRUE(wait_until_gone(grandchild)) << grandchild;
  }
}

}  // namespace
}  // namespace tarnwick::platform
