// An import killed while it writes a copy of a large document (the former
// document's backup, or the new document before its rename) leaves that copy
// beside openclaw.json; the next import that answers success leaves none. The
// kill is repeated until it lands in each phase, and the killed process is
// reaped only afterwards, as a parent that has not looked yet leaves it.
// A writer in another PID namespace (a sandboxed window beside the
// command-line tool) keeps its temporary while a writer here writes beside it:
// the pid in a temporary's name means another process here, or none.
#include <gtest/gtest.h>

#include <chrono>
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

// ".tw-<hash of the file name>-": the name the writers give their temporaries.
std::string temporary_prefix(std::string_view file_name) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : file_name) hash = (hash ^ c) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", hash);
  return ".tw-" + std::string(buf) + "-";
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".tw-")) found.push_back(name);
  }
  return found;
}

// Whether the process still runs: there, and not ended (a zombie waits for
// its parent only).
bool runs(int pid) {
  std::error_code ec;
  const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!fs::exists(stat, ec)) return false;
  const std::string text = testing::read_text(stat);
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z' &&
         text[name_end + 2] != 'X';
}

TEST(KilledImport, LeavesNoCopyOfTheDocumentAfterTheNextImport) {
  const char* invoke = std::getenv("TARNWICK_INVOKE");
  ASSERT_NE(invoke, nullptr);
  ScratchHome home;
  const auto agent_home = home.agent_home();
  // The validator answers at once.
  const auto openclaw = home.path() / ".npm-global/bin/openclaw";
  write_text(openclaw, "#!/bin/bash\necho '{\"valid\": true}'\n");
  fs::permissions(openclaw, fs::perms::owner_all);
  const std::string pad(8 << 20, 'k');
  const auto large = home.path() / "large.json";
  write_text(large, R"({"gateway": {"auth": {"token": "secret"}}, "notes": ")" + pad + R"("})");
  const auto small = home.path() / "small.json";
  write_text(small, R"({"logging": {"level": "info"}})");

  struct Phase {
    const char* what;
    bool (*is_its_copy)(std::string_view name);  // a temporary of this phase
    int landed = 0;
  };
  Phase phases[] = {
      {"the new document's copy", [](std::string_view n) { return n.starts_with(temporary_prefix("openclaw.json")); }},
      {"the former document's backup",
       [](std::string_view n) { return n.starts_with(".tw-") && !n.starts_with(temporary_prefix("openclaw.json")); }},
  };
  const platform::SpawnSpec import_large{.program = invoke,
                                         .args = {"import_config", Json{{"path", large.string()}}.dump()},
                                         .stdout_file = home.path() / "killed.log",
                                         .stderr_file = home.path() / "killed.log"};
  for (auto& phase : phases) {
    SCOPED_TRACE(phase.what);
    for (int attempt = 0; attempt < 200 && phase.landed < 2; ++attempt) {
      // A former document to back up, as large as the new one.
      write_text(agent_home / "openclaw.json", testing::read_text(large));
      auto child = platform::spawn(import_large);
      ASSERT_TRUE(child.has_value());
      // Kill it by its id the moment a copy of this phase is there.
      bool seen = false;
      while (!seen && runs(child->pid)) {
        for (const auto& name : temporaries_in(agent_home)) seen = seen || phase.is_its_copy(name);
        if (!seen) std::this_thread::yield();
      }
      if (seen) platform::signal_process_and_group(static_cast<std::uint32_t>(child->pid), true);
      while (runs(child->pid)) std::this_thread::yield();
      bool left = false;
      for (const auto& name : temporaries_in(agent_home)) left = left || phase.is_its_copy(name);
      // The next import, with the killed writer not reaped yet.
      const auto next =
          platform::run_captured({.program = invoke, .args = {"import_config", Json{{"path", small.string()}}.dump()}});
      ASSERT_TRUE(next.has_value());
      ASSERT_TRUE(next->status.success()) << next->err;
      static_cast<void>(platform::wait_child(child->pid));
      if (!left) continue;  // it finished that step before the kill
      ++phase.landed;
      EXPECT_EQ(temporaries_in(agent_home), std::vector<std::string>{}) << "after a kill in " << phase.what;
      for (const auto& e : fs::directory_iterator(agent_home)) {
        if (e.path().extension() == ".bak") fs::remove(e.path());
      }
    }
    EXPECT_GT(phase.landed, 0) << "no kill landed while " << phase.what << " was written";
  }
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
