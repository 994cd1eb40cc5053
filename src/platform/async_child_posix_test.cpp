/*
 * Runs child processes through AsyncChild, mostly on a strand of a one-thread pool. It reads both
 * output pipes to their end and then the exit status, drains standard error through ErrorDrain
 * while keeping only its first or last bytes, ends the window's children together with their
 * process groups, and lets run_awaited end a run at its time-out. Each test spawns its coroutine
 * with use_future and blocks the test thread on the future, so the pool's thread alone runs the
 * child's I/O.
 */
#include "platform/async_child.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <thread>

namespace tarnwick::platform {
namespace {

namespace asio = boost::asio;

struct Drained {
  std::string out, err;
  // Until `wait` fills it, the status holds an empty SysError rather than an invented exit code.
  std::expected<ExitStatus, SysError> status = std::unexpected(SysError{});
};

// Reads both pipes to their end, then the exit, all on a one-thread pool: the
// pool's only thread is never held, or the reads could not interleave.
asio::awaitable<Drained> drain(std::shared_ptr<AsyncChild> child) {
  Drained r;
  bool out_open = true;
  bool err_open = true;
  // The reads alternate so that a child blocked on a full standard-error pipe cannot stall the
  // standard-output read. An empty read marks that pipe's end, and each piece is at most 7 bytes,
  // so "hello world" needs at least two reads.
  while (out_open || err_open) {
    if (out_open) {
      const auto bytes = co_await child->read_out(7);
      out_open = !bytes.empty();
      r.out += bytes;
    }
    if (err_open) {
      const auto bytes = co_await child->read_err(7);
      err_open = !bytes.empty();
      r.err += bytes;
    }
  }
  // The exit is awaited only after both pipes have ended.
  r.status = co_await child->wait();
  co_return r;
}

TEST(AsyncChild, ReadsBothPipesAndLearnsTheExit) {
  asio::thread_pool pool(1);
  const AsyncChild::Executor strand = asio::make_strand(pool.get_executor());
  auto child = AsyncChild::start(strand, {"/bin/sh", {"-c", "printf 'hello world'; printf oops >&2; exit 4"}});
  ASSERT_TRUE(child.has_value()) << child.error().text;
  const Drained r = asio::co_spawn(strand, drain(*child), asio::use_future).get();
  EXPECT_EQ(r.out, "hello world");
  EXPECT_EQ(r.err, "oops");
  ASSERT_TRUE(r.status.has_value());
  // The script's `exit 4` comes back as code 4, with no signal involved.
  EXPECT_EQ(r.status->code, 4);
  pool.join();
}

TEST(ErrorDrain, KeepsTheStartOrTheEndOfALongErrorOutput) {
  // 288,894 bytes on standard error, one line a number: far more than a pipe holds.
  const SpawnSpec spec{"/bin/sh", {"-c", "seq 1 50000 >&2; printf done"}};
  std::string all;
  // Builds the same text that `seq 1 50000` writes: each number followed by a newline.
  for (int i = 1; i <= 50000; ++i) all += std::to_string(i) + "\n";
  struct Case {
    ErrorDrain::Keep keep;
    std::size_t limit;
  };
  // The first two cases keep 1000 bytes from the start or from the end. The third uses a limit
  // above the whole output, so everything is kept.
  for (const Case c : {Case{ErrorDrain::Keep::first, 1000}, Case{ErrorDrain::Keep::last, 1000},
                       Case{ErrorDrain::Keep::first, std::numeric_limits<std::size_t>::max()}}) {
    SCOPED_TRACE(c.limit);
    asio::thread_pool pool(1);
    const AsyncChild::Executor strand = asio::make_strand(pool.get_executor());
    auto child = AsyncChild::start(strand, spec);
    ASSERT_TRUE(child.has_value()) << child.error().text;
    auto seen = std::make_shared<std::string>();
    auto run = [&]() -> asio::awaitable<std::pair<std::string, std::string>> {
      auto errors =
          ErrorDrain::start(strand, *child, {100, c.limit, c.keep, [seen](std::string_view p) { *seen += p; }});
      std::string out;
      // Standard output is read here while ErrorDrain reads standard error alongside, so neither
      // pipe fills.
      for (std::string piece; !(piece = co_await (*child)->read_out(64)).empty();) out += piece;
      // `finish` is called once standard output has ended and hands back the kept error text.
      std::string err = co_await errors->finish();
      co_await (*child)->wait();
      co_return std::make_pair(out, err);
    };
    const auto [out, err] = asio::co_spawn(strand, run(), asio::use_future).get();
    EXPECT_EQ(out, "done");
    EXPECT_EQ(*seen, all);  // every piece passes by, kept or not
    if (c.limit > all.size()) {
      EXPECT_EQ(err, all);
    } else if (c.keep == ErrorDrain::Keep::first) {
      // For Keep::first, a limit of 1000 gives a prefix of 1000 to 1099 bytes.
      EXPECT_GE(err.size(), c.limit);
      EXPECT_LT(err.size(), c.limit + 100);
      EXPECT_TRUE(all.starts_with(err));
    } else {
      // For Keep::last, a limit of 1000 gives a suffix of 1000 to 2000 bytes.
      EXPECT_GE(err.size(), c.limit);
      EXPECT_LE(err.size(), 2 * c.limit);
      EXPECT_TRUE(all.ends_with(err));
    }
    pool.join();
  }
}

TEST(AsyncChild, ClosingTheWindowEndsEachChildsWholeProcessGroup) {
  asio::thread_pool pool(1);
  const AsyncChild::Executor strand = asio::make_strand(pool.get_executor());
  // The process id in the name keeps concurrent test runs from sharing a marker.
  const auto marker = std::filesystem::temp_directory_path() / ("tarnwick-grandchild-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  // The child starts a grandchild that would leave a mark after 2 s.
  auto child = AsyncChild::start(strand, {"/bin/sh", {"-c", "(sleep 2; touch '" + marker.string() + "') & sleep 30"}});
  ASSERT_TRUE(child.has_value()) << child.error().text;
  // The wait is spawned before the children are ended, so its future carries the signal that ends
  // the child.
  auto done = asio::co_spawn(strand, (*child)->wait(), asio::use_future);
  // The pause gives the shell time to start the background grandchild.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  end_window_children();
  // The child would sleep for 30 s, so being ready within 5 s shows the signal arrived.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto status = done.get();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGTERM);
  // 2.5 s is past the grandchild's 2 s, so a surviving grandchild would have made the marker by
  // now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the grandchild outlived the window";
  // An ended child is forgotten: ending the window's children again signals no one.
  end_window_children();
  pool.join();
}

// Whether a process still runs (a zombie waiting for its parent does not).
bool still_runs(pid_t pid) {
  // kill with signal 0 succeeds for a zombie too, so the state letter in /proc is checked as well.
  // It sits two characters after the last ')' of the command name: in "123 (sleep) Z …" it is 'Z'.
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(RunAwaited, ATimeOutEndsTheWholeProcessGroupAndNeverHangs) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::string script;
    std::chrono::milliseconds timeout;
    bool timed_out;
    std::string out;  // the first line
  };
  const Case cases[] = {
      {"quick", "echo hi; echo err >&2", 60s, false, "hi"},
      {"slow", "echo started; exec sleep 600", 3s, true, "started"},
      {"a grandchild in the group", "sleep 600 & echo $!; wait", 300ms, true, ""},
      {"pipes closed, still running", "exec >&- 2>&-; sleep 600", 300ms, true, ""},
      // Out of the group: the run still ends at its time-out (the reads are cancelled).
      {"a grandchild of its own session holds the pipes", "setsid sleep 600 & echo $!; exit 0", 300ms, true, ""},
  };
  asio::thread_pool pool(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs under bash with its own time-out; the 60 s bound turns a hang into a failure.
    auto run = asio::co_spawn(pool, run_awaited({"bash", {"-c", c.script}}, c.timeout), asio::use_future);
    ASSERT_EQ(run.wait_for(60s), std::future_status::ready);
    auto r = run.get();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->timed_out, c.timed_out);
    const std::string first = r->out.substr(0, r->out.find('\n'));
    if (!c.out.empty()) {
      EXPECT_EQ(first, c.out);
    }
    if (!c.timed_out) {
      EXPECT_EQ(r->err, "err\n");
    }
    // Scripts that print `$!` give the grandchild's pid as the first line of output.
    if (c.out.empty() && !first.empty()) {
      const pid_t grandchild = static_cast<pid_t>(std::stol(first));
      if (std::string_view(c.what).starts_with("a grandchild in")) {
        // Polls for up to 1 s (100 checks, 10 ms apart) for the grandchild to go.
        for (int i = 0; i < 100 && still_runs(grandchild); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(still_runs(grandchild));
      } else {
        ::kill(grandchild, SIGKILL);  // left behind on purpose: its own session
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::platform
