#pragma once
// A child whose output and exit are awaited on the worker pool without holding
// a thread: its pipes and its exit (a process file descriptor) are watched by
// the pool's reactor. Its process group belongs to the window: when the window
// closes, `end_window_children` stops every group still running.
#include "util/awaitable.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace tarnwick::platform {

class AsyncChild {
 public:
  using Executor = boost::asio::strand<boost::asio::any_io_executor>;

  // Starts the child (both outputs piped, in a process group of its own). Its
  // reads and its exit complete on `executor`, one at a time.
  static std::expected<std::shared_ptr<AsyncChild>, SysError> start(const Executor& executor, const SpawnSpec& launch);
  ~AsyncChild();
  AsyncChild(const AsyncChild&) = delete;
  AsyncChild& operator=(const AsyncChild&) = delete;

  pid_t pid() const;
  // The next bytes of standard output or standard error, at most `max`; empty
  // at the stream's end or on a read error.
  boost::asio::awaitable<std::string> read_out(std::size_t max);
  boost::asio::awaitable<std::string> read_err(std::size_t max);
  // Waits for the exit and reaps the child.
  boost::asio::awaitable<std::expected<ExitStatus, SysError>> wait();
  // Ends the child's whole process group (SIGKILL) while it has not been
  // reaped, and cancels the pending reads, so that a grandchild that keeps a
  // pipe open cannot hold a reader. Call it on the child's executor.
  void stop();

  struct State;

 private:
  explicit AsyncChild(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// A child's standard error read to its end in the background, on the child's
// executor, while the caller reads standard output: a child that fills the
// error pipe never blocks, and the caller awaits `finish` once its own reads
// are done.
class ErrorDrain {
 public:
  enum class Keep {
    first,  // bytes are added while fewer than `limit` are kept
    last,   // past twice `limit`, only the last `limit` bytes stay
  };
  struct Options {
    std::size_t chunk = 64 * 1024;  // the most bytes one read takes
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    Keep keep = Keep::first;
    // Sees every piece as it is read (a log line), kept or not.
    std::function<void(std::string_view)> on_chunk;
  };

  static std::shared_ptr<ErrorDrain> start(const AsyncChild::Executor& executor, std::shared_ptr<AsyncChild> child,
                                           Options options);
  // Waits until standard error has ended and hands over the bytes kept.
  boost::asio::awaitable<std::string> finish();

  struct State;
  explicit ErrorDrain(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> m_state;
};

// Ends the process group of every window child still running (SIGTERM).
void end_window_children();

// A child run to its end with both outputs captured, awaited without holding a
// thread: `timed_out` when `timeout` passed first and its process group was
// ended (the status is then the killed child's).
struct AwaitedRun {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
};
boost::asio::awaitable<std::expected<AwaitedRun, SysError>> run_awaited(SpawnSpec launch,
                                                                        std::chrono::milliseconds timeout);

}  // namespace tarnwick::platform
