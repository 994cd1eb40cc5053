/*
 * Tests the document lock in its awaited form (`AsyncDocumentLock::take` from a coroutine) and its
 * blocking form (a `DocumentLock` built on another thread or in a child process). Each test drives
 * one io_context on the test's own thread through `run_until`. `Gate` keeps a coroutine inside its
 * lock until the test opens it, and `OtherHolder` keeps the lock in another process until its pipe
 * closes. The tests check that awaited takers queue in order without blocking the loop, and that
 * code locking the document under its holder finishes. They also check that every path through a
 * link shares one lock, and that an unmakeable lock file gives the same refusal in both forms.
 */
#include "platform/async_document_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/scratch.h"
#include "support/text_edit.h"

namespace tarnwick::platform {
namespace {

namespace asio = boost::asio;
using tarnwick::testing::read_text;
using tarnwick::testing::ScratchHome;
using tarnwick::testing::write_text;

// Lets a coroutine wait until the test's own code (on the same one thread)
// says so: a timer that never fires by itself.
struct Gate {
  // Expiring at `time_point::max`, the timer never fires on its own, so only `open` ends a wait.
  explicit Gate(asio::io_context& io) : timer(io, asio::steady_timer::time_point::max()) {}
  asio::awaitable<void> wait() {
    boost::system::error_code ignored;
    // The `redirect_error` swallows the cancellation error, so `wait` returns normally instead of
    // throwing inside the coroutine.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // Cancels only the waits already pending; a `wait` begun after this waits for `max` again.
  void open() { timer.cancel(); }
  asio::steady_timer timer;
};

// Runs the loop until `done` holds (each step handles whatever is ready).
void run_until(asio::io_context& io, const std::function<bool()>& done) {
  while (!done()) {
    // `run_one_for` leaves the context stopped once it runs out of work; without `restart` every
    // later call would return 0 at once.
    io.restart();
    // No handler in 60 seconds while `done` is still false means nothing left can make it true;
    // `FAIL` returns from `run_until` only, and the caller's checks then report what is off.
    if (io.run_one_for(std::chrono::seconds(60)) == 0 && !done()) FAIL() << "the loop ran dry";
  }
}

TEST(AsyncDocumentLock, IsHeldAcrossAwaitsWhileItsWaitersHoldNoThread) {
  ScratchHome home;
  const std::string path = (home.path() / "openclaw.json").string();
  asio::io_context io;  // one thread: this one
  Gate release(io);
  std::vector<std::string> order;
  bool holding = false;
  // The first holder keeps the lock across an await until the gate opens.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Spawned first, so it reaches `take` before the three waiters; `holding` marks the moment
        // it has the lock.
        auto lock = co_await AsyncDocumentLock::take(path);
        EXPECT_TRUE(lock.held().has_value());
        holding = true;
        co_await release.wait();
        order.push_back("first");
      },
      asio::detached);
  // Each waiter captures `i` by value, so its name in `order` is fixed at spawn and shows the
  // order in which the lock was granted.
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> {
          auto lock = co_await AsyncDocumentLock::take(path);
          order.push_back("waiter " + std::to_string(i));
        },
        asio::detached);
  }
  run_until(io, [&] { return holding; });
  // The waiters wait in the queue, not on the thread: the loop still runs
  // other work, and another thread's lock of the same document waits too.
  bool other_work_ran = false;
  // This handler runs only if the thread is not stuck inside a waiter's `take`.
  asio::post(io, [&] { other_work_ran = true; });
  run_until(io, [&] { return other_work_ran; });
  std::atomic<bool> thread_done = false;
  // The blocking constructor should stop this thread while the coroutine holds the lock; the 100
  // ms sleep gives it time to try, and `thread_done` still false shows it waiting.
  std::thread blocking([&] {
    DocumentLock lock(path);
    thread_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(thread_done);
  // No waiter got the lock while the first coroutine held it.
  EXPECT_TRUE(order.empty());

  // The first coroutine finishes and drops the lock, then the queued waiters take it one after
  // another.
  release.open();
  run_until(io, [&] { return order.size() == 4; });
  // The waiters got the lock in the order they asked for it.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "waiter 0", "waiter 1", "waiter 2"}));
  // The join returns only once the other thread has had the lock too.
  blocking.join();
  EXPECT_TRUE(thread_done);
}

TEST(AsyncDocumentLock, CodeThatLocksForItselfRunsUnderItsHolder) {
  ScratchHome home;
  const std::string path = (home.path() / "jobs.json").string();
  asio::io_context io;
  bool edited = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto lock = co_await AsyncDocumentLock::take(path);
        // While `here` lives, the edit below, which takes the document's lock itself, completes
        // instead of waiting on the lock this coroutine holds; `edited` turns true only if it
        // returned a value.
        auto here = lock.here();
        // The document edit takes the document's lock itself.
        auto r = testing::edit_text(path, [](const auto&) { return std::optional<std::string>("x"); }, {});
        edited = r.has_value();
      },
      asio::detached);
  run_until(io, [&] { return edited; });
  // The content "x" shows the edit really wrote.
  EXPECT_EQ(read_text(path), "x");
}

// Another process keeps the flock until told through a pipe.
struct OtherHolder {
  // Forks a child that takes the lock, sends 'y' once it holds it, then blocks reading until the
  // parent closes its write end. The constructor returns only after that byte arrives, so the lock
  // is held elsewhere from then on.
  explicit OtherHolder(const std::string& path) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(::pipe(to_child), 0);
    EXPECT_EQ(::pipe(from_child), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(to_child[1]);  // so that the parent's close is the end of the pipe
      ::close(from_child[0]);
      {
        DocumentLock lock(path);
        char c = lock.held() ? 'y' : 'n';
        static_cast<void>(::write(from_child[1], &c, 1));
        // This read returns when the parent closes `release_fd`; the lock is then dropped at the
        // end of the scope, before `_exit`.
        static_cast<void>(::read(to_child[0], &c, 1));
      }
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    release_fd = to_child[1];
    char c = 0;
    // Blocks until the child holds the lock.
    EXPECT_EQ(::read(from_child[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::close(from_child[0]);
  }
  void release() {
    // Set to -1 by the first call, so the destructor after an explicit `release` does nothing.
    if (release_fd < 0) return;
    ::close(release_fd);
    release_fd = -1;
    int status = 0;
    // Reaps the child, so the lock is gone once this returns.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  }
  ~OtherHolder() { release(); }
  pid_t pid = -1;
  int release_fd = -1;
};

TEST(AsyncDocumentLock, WaitsForAnotherProcessWithoutHoldingItsThread) {
  ScratchHome home;
  const std::string path = (home.path() / "openclaw.json").string();
  OtherHolder other(path);
  asio::io_context io;
  bool locked = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto lock = co_await AsyncDocumentLock::take(path);
        EXPECT_TRUE(lock.held().has_value());
        locked = true;
      },
      asio::detached);
  // Other work goes on meanwhile on the one thread.
  int ticks = 0;
  // The timer re-arms itself every 5 ms until 20 ticks (about 100 ms), all on the loop's thread
  // while the coroutine waits; reaching 20 shows the thread stayed free.
  asio::steady_timer tick(io);
  std::function<void()> next = [&] {
    tick.expires_after(std::chrono::milliseconds(5));
    tick.async_wait([&](boost::system::error_code) {
      if (++ticks < 20) next();
    });
  };
  next();
  run_until(io, [&] { return ticks == 20; });
  // The other process still holds the lock.
  EXPECT_FALSE(locked);
  // Closes the pipe and waits for the child to exit, which frees the lock for the waiting
  // coroutine.
  other.release();
  run_until(io, [&] { return locked; });
}

TEST(DocumentLock, IsOneForEveryPathThatLeadsToTheDocument) {
  ScratchHome home;
  // The document itself is never written, so `doc-link.json` dangles; the key must still resolve
  // through it.
  std::filesystem::create_directories(home.path() / "real/.openclaw");
  std::filesystem::create_directory_symlink(home.path() / "real", home.path() / "linked");
  std::filesystem::create_symlink(home.path() / "real/.openclaw/openclaw.json", home.path() / "doc-link.json");
  const std::string real = (home.path() / "real/.openclaw/openclaw.json").string();
  // Goes through the folder link and a `..` step back into the same folder.
  const std::string through_folder = (home.path() / "linked/.openclaw/../.openclaw/openclaw.json").string();
  const std::string through_file = (home.path() / "doc-link.json").string();
  EXPECT_EQ(DocumentLock::document_key(through_folder), real);
  EXPECT_EQ(DocumentLock::document_key(through_file), real);
  // Held under one name, the lock keeps a holder under another waiting.
  for (const auto& other_name : {through_folder, through_file}) {
    SCOPED_TRACE(other_name);
    std::atomic<bool> other_done = false;
    std::thread other;
    {
      // Held under the real name, the lock keeps the thread that locks under the other name
      // waiting; leaving this scope releases it so that the join below returns.
      DocumentLock lock(real);
      other = std::thread([&] {
        DocumentLock same(other_name);
        other_done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(other_done);
    }
    other.join();
  }
}

TEST(DocumentLock, AWriteWhoseLockFileCannotBeMadeIsRefusedInWords) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& home, const std::string& lock_path)> breaks;
    bool root_can_pass;  // root writes into a folder whatever its mode
  };
  const Case cases[] = {
      {"~/.tarnwick is a file", [](const auto& h, const auto&) { write_text(h / ".tarnwick", "x"); }, false},
      {"~/.tarnwick/locks is a file", [](const auto& h, const auto&) { write_text(h / ".tarnwick/locks", "x"); },
       false},
      {"~/.tarnwick is read-only",
       [](const auto& h, const auto&) {
         std::filesystem::create_directory(h / ".tarnwick");
         // Mode 0500 lets the owner read and enter the folder but not create anything in it, so
         // the locks folder cannot be made.
         std::filesystem::permissions(h / ".tarnwick", std::filesystem::perms(0500));
       },
       true},
      {"a folder has the lock file's name",
       [](const auto&, const auto& lock_path) { std::filesystem::create_directories(lock_path); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_can_pass && ::geteuid() == 0) {
      std::printf("[ SKIPPED  ] %s: root writes into a folder of mode 0500\n", c.what);
      continue;
    }
    ScratchHome home;
    const std::string path = (home.path() / "doc.json").string();
    write_text(path, "old");
    // The lock file's path under this scratch home; the fourth case puts a folder at exactly that
    // name.
    const std::string lock_path = DocumentLock::document_lock_path(path, home.path().string());
    c.breaks(home.path(), lock_path);
    bool changed = false;
    const auto r = testing::edit_text(path,
                                      [&](const auto&) {
                                        changed = true;
                                        return std::optional<std::string>("new");
                                      },
                                      {});
    ASSERT_FALSE(r.has_value());
    // The error begins with a fixed prefix, the lock path and ": ".
    EXPECT_TRUE(r.error().starts_with("无法加锁 " + lock_path + ": ")) << r.error();
    EXPECT_NE(r.error().find("(os error"), std::string::npos) << r.error();
    // The callback never ran and the old text stays, so the refusal came before any read or write.
    EXPECT_FALSE(changed);
    EXPECT_EQ(read_text(path), "old");
    // The awaited form refuses alike.
    asio::io_context io;
    std::optional<std::string> refusal;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto lock = co_await AsyncDocumentLock::take(path);
          // An empty string on success would not match the refusal below, so a lock taken by
          // mistake fails the test.
          refusal = lock.held() ? "" : lock.held().error().text;
        },
        asio::detached);
    run_until(io, [&] { return refusal.has_value(); });
    EXPECT_EQ(*refusal, r.error());
    std::error_code ignored;  // so that the scratch home can be removed
    // Restores the owner's rights so the scratch home can be removed; the error is ignored.
    std::filesystem::permissions(home.path() / ".tarnwick", std::filesystem::perms::owner_all, ignored);
  }
}

}  // namespace
}  // namespace tarnwick::platform
