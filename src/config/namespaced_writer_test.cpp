// A writer in another PID namespace (a sandboxed window beside the command-line
// tool) keeps its temporary while a writer here writes beside it: whose a
// temporary is cannot be told by the pid in its name, which means another
// process here, or none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/process_info.h"
#include "support/scratch.h"
#include "util/json.h"

namespace tarnwick::config {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::write_text;

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".tw-")) found.push_back(name);
  }
  return found;
}

// The first of 50 pid numbers in a row that no process here has: the writer
// in the other namespace gets the first, so its name names none of ours.
std::uint32_t unused_pids() {
  std::uint32_t first = 300;
  for (std::uint32_t pid = first; pid < first + 50; ++pid) {
    if (platform::process_running(pid)) first = pid + 1;
  }
  return first;
}

// Lets the validator answer, whatever way the test ends.
struct Go {
  fs::path file;
  ~Go() { write_text(file, ""); }
};

TEST(NamespacedWriter, KeepsItsTemporaryWhileAWriterHereSweeps) {
  const char* invoke = std::getenv("TARNWICK_INVOKE");
  ASSERT_NE(invoke, nullptr);
  const auto probe =
      platform::run_captured({.program = "unshare", .args = {"--pid", "--fork", "--mount-proc", "true"}});
  if (!probe || !probe->status.success()) GTEST_SKIP() << "unshare --pid is not allowed here";
  ScratchHome home;
  const auto agent_home = home.agent_home();
  write_text(agent_home / "openclaw.json", R"({"logging": {"level": "info"}})");
  // The validator says it runs, waits for the go, and answers whether the
  // candidate it was given is still there.
  const auto openclaw = home.path() / ".npm-global/bin/openclaw";
  write_text(openclaw, R"(#!/bin/bash
touch "$HOME/started"
while [ ! -e "$HOME/go" ]; do sleep 0.05; done
if [ -e "$OPENCLAW_CONFIG_PATH" ]; then echo '{"valid": true}'; exit 0; fi
echo '{"valid": false, "issues": [{"path": "", "message": "candidate gone"}]}'; exit 1
)");
  fs::permissions(openclaw, fs::perms::owner_all);

  const std::uint32_t pid = unused_pids();
  const std::string settings = Json{{"changes", {{"logging.level", "debug"}}}}.dump();
  // In a PID namespace of its own, the writer's pid set to one no process here has.
  auto writer =
      platform::spawn({.program = "unshare",
                       .args = {"--pid", "--fork", "--mount-proc", "bash", "-c",
                                "echo " + std::to_string(pid - 1) +
                                    " > /proc/sys/kernel/ns_last_pid; \"$0\" save_agent_settings \"$1\"; exit $?",
                                invoke, settings},
                       .stdout_file = home.path() / "writer.log",
                       .stderr_file = home.path() / "writer.log"});
  ASSERT_TRUE(writer.has_value());
  Go go{home.path() / "go"};
  while (!fs::exists(home.path() / "started")) std::this_thread::yield();
  const auto held = temporaries_in(agent_home);
  ASSERT_EQ(held.size(), 1U);
  // ".tw-<hash>-<pid>-XXXXXX": the pid is the other namespace's, none of ours.
  EXPECT_EQ(held[0].substr(13, held[0].rfind('-') - 13), std::to_string(pid));
  ASSERT_FALSE(platform::process_running(pid));

  // A write here beside it sweeps the folder.
  const auto here = platform::run_captured(
      {.program = invoke, .args = {"save_env_value", Json{{"key", "A"}, {"value", "1"}}.dump()}});
  ASSERT_TRUE(here.has_value());
  ASSERT_TRUE(here->status.success()) << here->err;
  EXPECT_EQ(temporaries_in(agent_home), held);

  write_text(go.file, "");
  const auto ended = platform::wait_child(writer->pid);
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->success()) << testing::read_text(home.path() / "writer.log");
  EXPECT_NE(testing::read_text(agent_home / "openclaw.json").find("\"debug\""), std::string::npos);
  EXPECT_EQ(temporaries_in(agent_home), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::config
