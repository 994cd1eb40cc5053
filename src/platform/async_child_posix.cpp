/*
 * Runs child processes in their own process groups and awaits their output and exit on an Asio
 * strand without blocking a thread. A global registry of running ids, guarded by one mutex, ties
 * together start, reaping, stop and end_window_children, so a group is signalled only while its
 * leader is unreaped. An exit is awaited on a pidfd when the kernel provides one, then confirmed
 * by polling waitpid. A detached coroutine drains standard error into an ErrorDrain while the
 * caller reads standard output, and run_awaited adds a deadline timer that kills the group on
 * timeout.
 */
#include "platform/async_child.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>

#include "util/try.h"

namespace tarnwick::platform {
namespace {

namespace asio = boost::asio;

// The window's children, by process id (each leads its own group). A child is
// reaped under the same lock, so a group is never signalled after its id was
// freed for reuse.
struct WindowChildren {
  std::mutex mutex;
  // Ids of spawned children not yet reaped; an id leaves the set only in try_reap.
  std::set<pid_t> running;
};

WindowChildren& window_children() {
  // A function-local static built on first use, so the registry exists before any child starts.
  static WindowChildren children;
  return children;
}

// Any status that is neither a normal exit nor a signal leaves both code and signal unset.
ExitStatus decode_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

// The exit status when the child has ended; nothing while it runs.
std::optional<std::expected<ExitStatus, SysError>> try_reap(pid_t pid) {
  auto& children = window_children();
  std::lock_guard guard(children.mutex);
  int status = 0;
  pid_t r = 0;
  do {
    // With WNOHANG a running child gives 0; a call interrupted by a signal (EINTR) is retried.
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // Erased on success and on error alike, so after a failed wait the id is never signalled again.
  children.running.erase(pid);
  if (r < 0) return std::expected<ExitStatus, SysError>(std::unexpected(sys_error(errno)));
  return std::expected<ExitStatus, SysError>(decode_status(status));
}

}  // namespace

struct AsyncChild::State {
  State(const Executor& ex, const Child& child) : pid(child.pid), out(ex, child.out_fd), err(ex, child.err_fd) {}
  pid_t pid;
  asio::posix::stream_descriptor out;
  asio::posix::stream_descriptor err;
};

AsyncChild::AsyncChild(std::unique_ptr<State> state) : m_state(std::move(state)) {}

AsyncChild::~AsyncChild() = default;

std::expected<std::shared_ptr<AsyncChild>, SysError> AsyncChild::start(const Executor& executor,
                                                                       const SpawnSpec& launch) {
  SpawnSpec spec = launch;
  // The session is switched off and file redirections dropped, so both outputs come back as the
  // pipes the stream descriptors watch.
  spec.new_session = false;
  spec.stdout_file.reset();
  spec.stderr_file.reset();
  auto& children = window_children();
  // The lock covers spawn and insert together, so end_window_children cannot miss a child between
  // the two steps.
  std::lock_guard guard(children.mutex);
  TW_TRY(child, spawn(spec));
  children.running.insert(child.pid);
  return std::shared_ptr<AsyncChild>(new AsyncChild(std::make_unique<State>(executor, child)));
}

pid_t AsyncChild::pid() const { return m_state->pid; }

namespace {

asio::awaitable<std::string> read_some(asio::posix::stream_descriptor& stream, std::size_t max) {
  // A stream already closed by an earlier end or error returns empty at once.
  if (!stream.is_open()) co_return std::string();
  std::string buf(max, '\0');
  boost::system::error_code ec;
  const std::size_t n =
      co_await stream.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
  // End of stream, an error and a cancellation all close the descriptor and return empty, which
  // callers take as the end.
  if (ec || n == 0) {
    stream.close(ec);
    co_return std::string();
  }
  buf.resize(n);
  co_return buf;
}

}  // namespace

asio::awaitable<std::string> AsyncChild::read_out(std::size_t max) { return read_some(m_state->out, max); }

asio::awaitable<std::string> AsyncChild::read_err(std::size_t max) { return read_some(m_state->err, max); }

asio::awaitable<std::expected<ExitStatus, SysError>> AsyncChild::wait() {
  const pid_t pid = m_state->pid;
  // A child that has already ended is reaped without opening a descriptor.
  if (auto done = try_reap(pid)) co_return *done;
  // pidfd_open is called through syscall; a negative result skips straight to polling.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    // The descriptor turns readable when the child ends.
    asio::posix::stream_descriptor exit_fd(m_state->out.get_executor(), pidfd);
    boost::system::error_code ec;
    co_await exit_fd.async_wait(asio::posix::stream_descriptor::wait_read,
                                asio::redirect_error(asio::use_awaitable, ec));
  }
  // Without a process descriptor (an old kernel), or to be sure: look again
  // at short intervals.
  asio::steady_timer timer(m_state->out.get_executor());
  // Polls every 20 ms until waitpid reports the exit; after a pidfd wake this usually ends on the
  // first try.
  for (;;) {
    if (auto done = try_reap(pid)) co_return *done;
    timer.expires_after(std::chrono::milliseconds(20));
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

void AsyncChild::stop() {
  {
    auto& children = window_children();
    std::lock_guard guard(children.mutex);
    // Only while the id is still ours: a reaped child's id may name another process.
    if (children.running.contains(m_state->pid)) ::kill(-m_state->pid, SIGKILL);
  }
  boost::system::error_code ignored;
  // Cancelling ends pending reads with an error, which read_some turns into end of stream, so a
  // grandchild holding a pipe cannot stall the readers.
  m_state->out.cancel(ignored);
  m_state->err.cancel(ignored);
}

struct ErrorDrain::State {
  State(const AsyncChild::Executor& ex, Options o) : options(std::move(o)), ended(ex) {
    // The timer never expires on its own; only the cancel in read_errors wakes finish().
    ended.expires_at(asio::steady_timer::time_point::max());
  }
  Options options;
  std::string bytes;
  bool done = false;
  asio::steady_timer ended;  // cancelled when standard error has ended
};

ErrorDrain::ErrorDrain(std::shared_ptr<State> state) : m_state(std::move(state)) {}

namespace {

asio::awaitable<void> read_errors(std::shared_ptr<AsyncChild> child, std::shared_ptr<ErrorDrain::State> state) {
  const auto& o = state->options;
  for (;;) {
    std::string piece = co_await child->read_err(o.chunk);
    if (piece.empty()) break;
    if (o.on_chunk) o.on_chunk(piece);
    // Whole pieces are added while fewer than limit bytes are kept, so the result can exceed limit
    // by up to one chunk; with limit 10 and pieces of 8 bytes, 16 are kept.
    if (o.keep == ErrorDrain::Keep::first) {
      if (state->bytes.size() < o.limit) state->bytes += piece;
    } else {
      state->bytes += piece;
      const std::size_t kept = state->bytes.size();
      // Trims only once more than twice limit is kept, then cuts back to the last limit bytes;
      // with limit 100 the text grows past 200 before it is cut to 100.
      if (kept > o.limit && kept - o.limit > o.limit) state->bytes.erase(0, kept - o.limit);
    }
  }
  // done is set before the cancel, so a finish() that starts afterwards skips the wait.
  state->done = true;
  state->ended.cancel();
}

}  // namespace

std::shared_ptr<ErrorDrain> ErrorDrain::start(const AsyncChild::Executor& executor, std::shared_ptr<AsyncChild> child,
                                              Options options) {
  auto state = std::make_shared<State>(executor, std::move(options));
  // The coroutine holds shared pointers to the child and the state, so both live until standard
  // error ends, whatever the caller drops.
  asio::co_spawn(executor, read_errors(std::move(child), state), asio::detached);
  return std::make_shared<ErrorDrain>(std::move(state));
}

asio::awaitable<std::string> ErrorDrain::finish() {
  // Everything runs on one strand, so done and the timer cannot change between this check and the
  // wait.
  if (!m_state->done) {
    boost::system::error_code ec;
    co_await m_state->ended.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return std::move(m_state->bytes);
}

namespace {

struct RunState {
  explicit RunState(const AsyncChild::Executor& ex) : deadline(ex) {}
  asio::steady_timer deadline;
  bool finished = false;
  bool timed_out = false;
};

asio::awaitable<void> watch_deadline(std::shared_ptr<AsyncChild> child, std::shared_ptr<RunState> state) {
  boost::system::error_code ec;
  co_await state->deadline.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // A cancelled timer (ec set) or a finished run does nothing; otherwise the run is marked timed
  // out and the group is killed.
  if (state->finished || ec) co_return;
  state->timed_out = true;
  child->stop();
}

// Everything on one strand: the reads, the exit and the deadline.
asio::awaitable<std::expected<AwaitedRun, SysError>> run_on_strand(AsyncChild::Executor strand, SpawnSpec launch,
                                                                   std::chrono::milliseconds timeout) {
  TW_CO_TRY(child, AsyncChild::start(strand, launch));
  auto state = std::make_shared<RunState>(strand);
  state->deadline.expires_after(timeout);
  // Default options keep the whole of standard error.
  auto errors = ErrorDrain::start(strand, child, {});
  asio::co_spawn(strand, watch_deadline(child, state), asio::detached);
  AwaitedRun run;
  for (;;) {
    std::string bytes = co_await child->read_out(64 * 1024);
    if (bytes.empty()) break;
    run.out += bytes;
  }
  // Standard output is read to its end before the errors and the exit are awaited; on timeout,
  // stop() cancels the reads, so the loop ends.
  run.err = co_await errors->finish();
  auto status = co_await child->wait();
  // finished is set before the cancel, so a watch_deadline whose timer already fired does nothing
  // when it resumes.
  state->finished = true;
  state->deadline.cancel();
  // A wait failure discards the output captured so far.
  if (!status) co_return std::unexpected(status.error());
  run.status = *status;
  run.timed_out = state->timed_out;
  co_return run;
}

}  // namespace

asio::awaitable<std::expected<AwaitedRun, SysError>> run_awaited(SpawnSpec launch, std::chrono::milliseconds timeout) {
  // A fresh strand for each run keeps its reads, exit wait and deadline in order without blocking
  // the caller's executor.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, run_on_strand(strand, std::move(launch), timeout), asio::use_awaitable);
}

void end_window_children() {
  auto& children = window_children();
  std::lock_guard guard(children.mutex);
  // Each group gets SIGTERM; its id stays registered until the child is reaped.
  for (const pid_t pid : children.running) ::kill(-pid, SIGTERM);
}

}  // namespace tarnwick::platform
