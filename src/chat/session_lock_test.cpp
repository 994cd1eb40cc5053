/*
 * Checks the session index lock in two layers: `parse_lock_holder` and `lock_is_stale` as pure
 * functions over tables of cases, then a fixture that plants lock files in a scratch home and
 * drives `register_session` and `delete_session` against them. The fixture's holders are sleeping
 * child processes it spawns itself; `TearDown` signals each one and waits for it, so a holder
 * lives only as long as its test. Planted locks use the same two-blank JSON layout the lock code
 * writes.
 */
#include "chat/session_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "chat/session_store.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "shell/awaited_runners.h"
#include "support/scratch.h"
#include "util/utc_time.h"

namespace tarnwick::chat {
namespace {

using std::chrono::milliseconds;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

TEST(SessionLock, ReadsTheHolderAsOpenClawWritesIt) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> created_at;
    std::optional<std::uint64_t> start_ticks;
  };
  // A pid of 0 is cut by the `> 0` test and starttime 1.5 by the whole-number test; -3 fails as
  // negative, and a numeric createdAt is not text. 12.0 counts because its floor equals itself.
  // Empty text does not parse, so every member stays absent.
  const Case cases[] = {
      {"OpenClaw's own", "{\n  \"pid\": 4242,\n  \"createdAt\": \"2026-12-17T12:00:00.123Z\",\n  \"starttime\": 99\n}",
       4242, "2026-12-17T12:00:00.123Z", 99},
      {"no start time", R"({"pid":7,"createdAt":"x"})", 7, "x", std::nullopt},
      {"a pid of 0 or below, or not whole", R"({"pid":0,"starttime":1.5})", std::nullopt, std::nullopt, std::nullopt},
      {"a negative pid", R"({"pid":-3,"createdAt":5})", std::nullopt, std::nullopt, std::nullopt},
      {"a whole number written as a fraction", R"({"pid":12.0})", 12, std::nullopt, std::nullopt},
      {"being written", "", std::nullopt, std::nullopt, std::nullopt},
      {"not an object", "[1]", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LockHolder h = parse_lock_holder(c.text);
    EXPECT_EQ(h.pid, c.pid);
    EXPECT_EQ(h.created_at, c.created_at);
    EXPECT_EQ(h.start_ticks, c.start_ticks);
  }
}

TEST(SessionLock, TakesOverOnlyWhatOpenClawWouldTakeOver) {
  constexpr std::int64_t now = 1'800'000'000'000;
  const milliseconds stale(30'000);
  const std::string fresh = *rfc3339_utc_from_ms(now - 1'000);
  const std::string old = *rfc3339_utc_from_ms(now - 31'000);
  struct Case {
    const char* name;
    LockHolder holder;
    HolderState state;
    std::optional<milliseconds> modified;
    bool stale;
  };
  // With a 30 s stale age, `fresh` is 1 s old and `old` 31 s. "yesterday" does not parse as a
  // time, so that holder has no created time and is judged by its write age (10 ms stays, 31 s
  // goes) unless the holder has ended. With `modified` absent, a file that names nobody is never
  // stale.
  const Case cases[] = {
      {"a running holder, fresh", {7, fresh, 5}, {true, 5}, milliseconds(0), false},
      {"a running holder without a start time, fresh", {7, fresh, {}}, {true, 5}, milliseconds(0), false},
      {"a holder that ended", {7, fresh, 5}, {false, {}}, milliseconds(0), true},
      {"the holder's id taken by a later process", {7, fresh, 5}, {true, 6}, milliseconds(0), true},
      {"held too long", {7, old, 5}, {true, 5}, milliseconds(0), true},
      {"no holder named, written just now", {{}, {}, {}}, {}, milliseconds(10), false},
      {"no holder named, written long ago", {{}, {}, {}}, {}, milliseconds(31'000), true},
      {"no holder named, gone meanwhile", {{}, {}, {}}, {}, std::nullopt, false},
      {"no time, a running holder, written just now", {7, "yesterday", 5}, {true, 5}, milliseconds(10), false},
      {"no time, a running holder, written long ago", {7, {}, 5}, {true, 5}, milliseconds(31'000), true},
      {"no time and a holder that ended", {7, "yesterday", 5}, {false, {}}, milliseconds(10), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lock_is_stale(c.holder, c.state, now, c.modified, stale), c.stale);
  }
}

// A session folder with an index, and a lock on it as another program holds it.
class SessionLockFile : public ::testing::Test {
 protected:
  void SetUp() override { write_text(session_index_path(), R"({"agent:main:main":{"sessionId":"m"}})"); }
  void TearDown() override {
    for (const auto& child : m_children) {
      platform::signal_process_and_group(static_cast<std::uint32_t>(child.pid), true);
      (void)platform::wait_child(child.pid);
    }
  }
  std::string lock_path() const { return session_index_path() + ".lock"; }
  // A running process of its own that holds the lock, in OpenClaw's form.
  std::uint32_t hold_lock(std::optional<std::uint64_t> start_ticks = std::nullopt) {
    // `exec` replaces the shell with `sleep`, so the spawned pid is the process that keeps running
    // and whose start ticks are read.
    auto child = platform::spawn({"/bin/sh", {"-c", "exec sleep 600"}, {}, {}, false, "/dev/null", "/dev/null"});
    EXPECT_TRUE(child.has_value());
    m_children.push_back(*child);
    const auto pid = static_cast<std::uint32_t>(child->pid);
    // Without `start_ticks` the child's real start is written, so the lock is fresh and live; a
    // given value stands in for a start that does not match the child's.
    write_holder(pid, *rfc3339_utc_from_ms(now_ms()), start_ticks ? start_ticks : platform::process_start_ticks(pid));
    return pid;
  }
  void write_holder(std::uint32_t pid, const std::string& created, std::optional<std::uint64_t> ticks) {
    std::string text = "{\n  \"pid\": " + std::to_string(pid) + ",\n  \"createdAt\": \"" + created + "\"";
    if (ticks) text += ",\n  \"starttime\": " + std::to_string(*ticks);
    write_text(lock_path(), text + "\n}");
  }
  // Registers `id` with model "m" and updatedAt 1 under the given limits.
  std::expected<Registered, std::string> add(const std::string& id, IndexLockLimits limits = {}) {
    return shell::run_here(register_session(id, "m", 1, limits));
  }

  testing::ScratchHome home;
  std::vector<platform::Child> m_children;
};

TEST_F(SessionLockFile, AWriteWaitsForTheHolderAndKeepsWhatItWrote) {
  hold_lock();
  // Run on another thread, since the call blocks while it waits on the held lock.
  auto ours = std::async(std::launch::async, [this] { return add("chat_1"); });
  // Still waiting while the other side holds the lock...
  EXPECT_EQ(ours.wait_for(milliseconds(500)), std::future_status::timeout);
  // ...which writes the index from its own reading and lets go.
  write_text(session_index_path(), R"({"agent:main:main":{"sessionId":"m"},"theirs":{"sessionId":"t"}})");
  // Only after this can the write take the lock, so it reads the index that includes "theirs" and
  // adds to it.
  fs::remove(lock_path());
  EXPECT_EQ(ours.get(), Registered::added);
  const Json index = Json::parse(read_text(session_index_path()));
  EXPECT_TRUE(index.contains("theirs")) << index.dump();
  EXPECT_TRUE(index.contains("chat_1")) << index.dump();
  // The destructor found its own payload in the file and removed it.
  EXPECT_FALSE(fs::exists(lock_path()));  // ours is gone again
}

TEST_F(SessionLockFile, AHolderThatNeverLetsGoFailsTheWriteInWords) {
  const std::uint32_t pid = hold_lock();
  const auto before = read_text(session_index_path());
  // A 300 ms time-out against a live, fresh holder: the lock is waited for, not taken over. The
  // error then names the holder's pid, the lock path and the time-out from
  // `limits.timeout.count()`.
  const auto r = add("chat_1", {milliseconds(300), milliseconds(30'000)});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("pid=" + std::to_string(pid)), std::string::npos) << r.error();
  EXPECT_NE(r.error().find(lock_path()), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("300 毫秒"), std::string::npos) << r.error();
  EXPECT_EQ(read_text(session_index_path()), before);
  EXPECT_TRUE(fs::exists(lock_path()));  // the holder's lock stays

  // Deleting waits the same way, and says so.
  const auto deleted = shell::run_here(delete_session("m", {milliseconds(300), milliseconds(30'000)}));
  // The refused deletion leaves the index untouched, as the check below confirms.
  ASSERT_FALSE(deleted.has_value());
  EXPECT_NE(deleted.error().find("pid=" + std::to_string(pid)), std::string::npos) << deleted.error();
  EXPECT_EQ(read_text(session_index_path()), before);
}

TEST_F(SessionLockFile, ALockWhoseHolderIsGoneIsTakenOver) {
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a holder that ended",
       [this] {
         // `$$` is the shell's own pid, and that shell has exited once its output is captured, so
         // the pid names an ended holder.
         const auto ended = platform::run_captured({"/bin/sh", {"-c", "echo $$"}});
         ASSERT_TRUE(ended.has_value());
         write_holder(static_cast<std::uint32_t>(std::stoul(ended->out)), *rfc3339_utc_from_ms(now_ms()), 1);
       }},
      {"a holder's id taken by a later process", [this] { hold_lock(1); }},
      {"a lock held past its age",
       [this] { write_holder(platform::own_pid(), *rfc3339_utc_from_ms(now_ms() - 60'000), {}); }},
  };
  // Each case registers a new id, so `Registered::added` cannot collide with an entry an earlier
  // case left behind.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    const std::string id = "chat_" + std::to_string(++n);
    // Within the default time-out: a lock that is waited for would fail this
    // run's own short limit.
    EXPECT_EQ(add(id, {milliseconds(2'000), milliseconds(30'000)}), Registered::added);
    EXPECT_TRUE(Json::parse(read_text(session_index_path())).contains(id));
    // Both the taken-over lock and this run's own lock are gone.
    EXPECT_FALSE(fs::exists(lock_path()));
  }
}

// What no holder will ever remove is refused at once, under the default
// limits, and left where it is; a wait would end in the time-out's words.
TEST_F(SessionLockFile, ALockThatCanNeverBeLetGoIsRefusedAtOnceNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* words;
  };
  // A folder, a FIFO and a link are not regular files, so `not_a_file_text` words them;
  // `files.entry` reports the link itself even though its target is missing. The 2099 lock names
  // this very process with its real start ticks, so only `never_released` can refuse it.
  const Case cases[] = {
      {"a folder", [this] { fs::create_directory(lock_path()); }, "文件夹"},
      {"a FIFO",
       [this] {
         const auto made = platform::run_captured({"/usr/bin/mkfifo", {lock_path()}});
         ASSERT_TRUE(made.has_value() && made->status.success());
       },
       "FIFO"},
      {"a dangling link", [this] { fs::create_symlink(home.path() / "nowhere", lock_path()); }, "符号链接"},
      {"a running holder's lock made in 2099",
       [this] {
         const auto pid = platform::own_pid();
         write_holder(pid, "2099-01-01T00:00:00.000Z", platform::process_start_ticks(pid));
       },
       "2099-01-01T00:00:00.000Z"},
  };
  const std::string before = read_text(session_index_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    // Default limits (10 s): only an immediate refusal keeps this case quick.
    const auto added = add("chat_1");
    const auto deleted = shell::run_here(delete_session("m"));
    ASSERT_FALSE(added.has_value());
    ASSERT_FALSE(deleted.has_value());
    for (const auto* r : {&added.error(), &deleted.error()}) {
      EXPECT_NE(r->find(lock_path()), std::string::npos) << *r;
      EXPECT_NE(r->find("不会被释放"), std::string::npos) << *r;
      EXPECT_NE(r->find(c.words), std::string::npos) << *r;
    }
    EXPECT_EQ(read_text(session_index_path()), before);
    // `symlink_status` does not follow the link, so the dangling link still counts as left in
    // place.
    EXPECT_TRUE(fs::symlink_status(lock_path()).type() != fs::file_type::not_found);
    // Cleared so the next case plants into an empty name.
    fs::remove(lock_path());
  }
}

TEST_F(SessionLockFile, TheLockIsTakenInTheIndexFoldersRealPlace) {
  // A home reached through a link locks the same file as OpenClaw, which
  // names the folder by its real path.
  const fs::path real = home.path() / "real-sessions";
  fs::create_directories(real);
  fs::rename(session_index_path(), real / "sessions.json");
  // The sessions folder is replaced by a link to `real`, so the index path is reached only through
  // the link.
  fs::remove_all(sessions_dir());
  fs::create_directory_symlink(real, sessions_dir());
  EXPECT_EQ(index_lock_path(session_index_path()), (real / "sessions.json.lock").string());
  // `lock_path()` goes through the link; the check below shows the file lands in the real folder.
  write_holder(platform::own_pid(), *rfc3339_utc_from_ms(now_ms()), platform::process_start_ticks(platform::own_pid()));
  ASSERT_TRUE(fs::exists(real / "sessions.json.lock"));
  // The live, fresh holder in the real folder blocks the write until its 300 ms time-out, showing
  // the lock was looked for there.
  const auto r = add("chat_1", {milliseconds(300), milliseconds(30'000)});
  EXPECT_FALSE(r.has_value());
}

}  // namespace
}  // namespace tarnwick::chat
