/*
 * Tests the POSIX child-process runner through run_captured, spawn, wait_child and find_on_path.
 * Most tests start /bin/sh with a short script and check what comes back: captured stdout and
 * stderr, the exit code or killing signal, the error text of a failed start, and the child's
 * arguments, environment, PATH lookup, process group or session and open descriptors. run_ok wraps
 * run_captured. When the start fails, it records a test failure with the error text and returns an
 * empty Captured, so the test's own checks still run and fail on the empty fields.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarnwick::platform {
namespace {

Captured run_ok(const SpawnSpec& launch) {
  auto r = run_captured(launch);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text);
  return r ? *r : Captured{};
}

TEST(Process, ArgumentsReachTheChildWhole) {
  const std::vector<std::string> args = {"a b", "x&y", "line1\nline2", "", "\"quoted\"", "$HOME", "回复 OK"};
  // sh -c takes the argument after the script as $0, so "sh" fills that slot and the test strings
  // become $1 onward. The loop prints each one in brackets, so a split or merged argument would
  // show in the output.
  std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = run_ok({"/bin/sh", argv});
  // The empty argument shows as [] and $HOME stays literal, so no shell expansion took place on
  // the way to the child.
  EXPECT_EQ(r.out, "[a b][x&y][line1\nline2][][\"quoted\"][$HOME][回复 OK]");
  EXPECT_TRUE(r.status.success());
}

TEST(Process, ReportsExitCodesSignalsAndBothStreams) {
  const auto r = run_ok({"/bin/sh", {"-c", "printf a; printf b >&2; exit 3"}});
  EXPECT_EQ(r.status.code, 3);
  EXPECT_EQ(r.out, "a");
  EXPECT_EQ(r.err, "b");
  // kill -9 $$ kills the shell itself, so the status holds a signal and no exit code.
  const auto killed = run_ok({"/bin/sh", {"-c", "kill -9 $$"}});
  ASSERT_TRUE(killed.status.signal.has_value());
  EXPECT_EQ(*killed.status.signal, SIGKILL);
  EXPECT_FALSE(killed.status.success());
}

TEST(Process, LargeOutputOnBothPipesDoesNotStall) {
  // 1 MiB on each stream: a runner that read one pipe to its end first would
  // deadlock once the other pipe's buffer filled.
  const auto r = run_ok({"/bin/sh", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"}});
  EXPECT_EQ(r.out.size(), 1048576U);
  EXPECT_EQ(r.err.size(), 1048576U);
}

TEST(Process, StartFailuresHaveTheirTexts) {
  EXPECT_EQ(run_captured({"no-such-program-tarnwick"}).error().text, "program not found");
  EXPECT_EQ(run_captured({"/bin/echo", {std::string("a\0b", 3)}}).error().text, "nul byte found in provided data");
  // Starting a folder fails with an errno, and sys_error ends such a text with "(os error N)".
  const auto dir = run_captured({"/"});
  ASSERT_FALSE(dir.has_value());
  EXPECT_NE(dir.error().text.find("(os error "), std::string::npos);
}

TEST(Process, StdinIsEmptyAndNoDescriptorLeaks) {
  // A descriptor of ours without close-on-exec must not reach the child.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 3);
  // cat prints nothing only when stdin is empty. The ls output would gain an extra number if the
  // descriptor opened above reached the child.
  const auto r = run_ok({"/bin/sh", {"-c", "cat; ls /proc/self/fd | sort -n | tr '\\n' ' '"}});
  ::close(fd);
  EXPECT_EQ(r.out, "0 1 2 3 ");  // 3 is the directory ls itself is reading
}

TEST(Process, OwnProcessGroupOrSession) {
  // ps prints the shell's process group, then echo prints its pid. The two are equal only when the
  // child leads its own group.
  const auto group = run_ok({"/bin/sh", {"-c", "ps -o pgid= -p $$; echo $$"}});
  std::istringstream g(group.out);
  long pgid = 0, pid = 0;
  g >> pgid >> pid;
  EXPECT_EQ(pgid, pid);
  // With the true flag, the same check is done with the session id.
  const auto session = run_ok({"/bin/sh", {"-c", "ps -o sid= -p $$; echo $$"}, {}, {}, true});
  std::istringstream s(session.out);
  long sid = 0;
  s >> sid >> pid;
  EXPECT_EQ(sid, pid);
}

TEST(Process, BareNamesAreFoundOnTheChildsPath) {
  // PATH set for the child decides where a bare name is looked up; empty
  // entries never mean the current folder.
  const auto r = run_ok({"sh", {"-c", "echo $PATH"}, {{"PATH", "::/bin"}}});
  // The child got PATH exactly as given, empty entries and all, and sh was found in /bin.
  EXPECT_EQ(r.out, "::/bin\n");
  // The lookup uses the child's PATH, so it fails here even though this process's own PATH would
  // find sh.
  EXPECT_EQ(run_captured({"sh", {}, {{"PATH", "/nonexistent"}}}).error().text, "program not found");
  EXPECT_FALSE(find_on_path("sh", "").has_value());
}

TEST(Process, EnvironmentChangesApplyOverOurOwn) {
  ::setenv("TARNWICK_TEST_KEEP", "kept", 1);
  ::setenv("TARNWICK_TEST_DROP", "dropped", 1);
  // A nullopt value removes the variable and a string sets it, while variables not listed are
  // inherited. ${VAR-unset} prints "unset" only when VAR is not set at all.
  const auto r = run_ok({"/bin/sh",
                         {"-c", "echo \"$TARNWICK_TEST_KEEP|${TARNWICK_TEST_DROP-unset}|$TARNWICK_TEST_NEW\""},
                         {{"TARNWICK_TEST_DROP", std::nullopt}, {"TARNWICK_TEST_NEW", "new value"}}});
  EXPECT_EQ(r.out, "kept|unset|new value\n");
}

TEST(Process, OutputCanBeAppendedToFiles) {
  // The pid in the folder name keeps test processes that run at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() / ("tarnwick-proc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out = dir / "out.log";
  for (int i = 0; i < 2; ++i) {
    // The loop runs twice and expects two "run" lines, so the file is appended to, not truncated.
    auto child = spawn({"/bin/sh", {"-c", "echo run; echo err >&2"}, {}, {}, true, out, dir / "err.log"});
    ASSERT_TRUE(child.has_value());
    // Output goes to the file, so there is no pipe to read.
    EXPECT_EQ(child->out_fd, -1);
    // Waiting here keeps the two runs in order and finished before the file is read.
    ASSERT_TRUE(wait_child(child->pid).has_value());
  }
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "run\nrun\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwick::platform
