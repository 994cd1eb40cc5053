#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/async_document_lock.h"
#include "platform/file_system.h"

namespace tarnwick::platform {

struct DocumentLock::State {
  // One who waits for the turn: a thread (woken through `turn`) or a
  // coroutine (resumed on its executor by `wake`).
  struct Waiter {
    bool granted = false;
    std::move_only_function<void()> wake;  // empty for a thread
  };

  std::mutex mutex;  // guards the turn and the queue
  std::condition_variable turn;
  std::deque<Waiter*> queue;
  bool taken = false;
  std::thread::id thread;  // the thread that holds the turn, if a thread does
  int depth = 0;           // holders of the turn (a thread's nested ones included)

  // The holder's own: the lock file, the flock, and why it is not held.
  std::string lock_path;
  int fd = -1;
  std::optional<SysError> failure;
};

namespace {

using State = DocumentLock::State;

State& state_for(const std::string& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<State>> registry;
  const std::string key = DocumentLock::document_key(path);
  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key];
  if (!slot) {
    slot = std::make_unique<State>();
    const char* home = std::getenv("HOME");
    slot->lock_path = DocumentLock::document_lock_path(key, home != nullptr && home[0] == '/' ? home : "");
  }
  return *slot;
}

SysError lock_refused(const State& s, const SysError& why) {
  return SysError{why.code, "无法加锁 " + s.lock_path + ": " + why.text};
}

// For the new holder of the turn: opens (creating it and its folder) the lock
// file into `fd`, or tells why it cannot.
bool open_lock_file(State& s) {
  s.failure.reset();
  if (s.lock_path.find('\0') != std::string::npos) return false;  // such a path is refused by every writer
  if (auto dir = real_file_system().make_private_dir(std::filesystem::path(s.lock_path).parent_path().string()); !dir) {
    s.failure = lock_refused(s, dir.error());
    return false;
  }
  const int fd = ::open(s.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    s.failure = lock_refused(s, sys_error(errno));
    return false;
  }
  s.fd = fd;
  return true;
}

// The flock's own refusal (a file system that keeps no locks).
void flock_refused(State& s, int err) {
  s.failure = lock_refused(s, sys_error(err));
  ::close(std::exchange(s.fd, -1));
}

// The last holder of the turn lets it go: the flock first, then the next in
// the queue gets the turn.
void pass_turn(State& s) {
  std::unique_lock guard(s.mutex);
  if (--s.depth > 0) return;
  if (s.fd >= 0) ::close(std::exchange(s.fd, -1));  // releases the flock
  s.thread = {};
  if (s.queue.empty()) {
    s.taken = false;
    return;
  }
  State::Waiter* next = s.queue.front();
  s.queue.pop_front();
  next->granted = true;
  s.depth = 1;
  if (!next->wake) {
    guard.unlock();
    s.turn.notify_all();
    return;
  }
  auto wake = std::move(next->wake);
  delete next;
  guard.unlock();
  wake();
}

}  // namespace

std::string DocumentLock::document_lock_path(const std::string& absolute_path, const std::string& home) {
  if (home.empty()) return absolute_path + ".tarnwick.lock";
  // FNV-1a over the whole path: stable across builds and processes.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : absolute_path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const std::string name = std::filesystem::path(absolute_path).filename().string();
  return (std::filesystem::path(home) / ".tarnwick" / "locks" / (name + "-" + hex + ".lock")).string();
}

std::string DocumentLock::document_key(const std::string& path) {
  if (auto resolved = real_file_system().written_path(path)) return *resolved;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

DocumentLock::DocumentLock(const std::string& path) : m_state(&state_for(path)) {
  State& s = *m_state;
  {
    std::unique_lock guard(s.mutex);
    const auto me = std::this_thread::get_id();
    if (s.taken && s.thread == me) {
      ++s.depth;
      return;
    }
    if (s.taken) {
      State::Waiter waiter;
      s.queue.push_back(&waiter);
      s.turn.wait(guard, [&] { return waiter.granted; });
    } else {
      s.taken = true;
      s.depth = 1;
    }
    s.thread = me;
  }
  if (!open_lock_file(s)) return;
  int rc = 0;
  while ((rc = ::flock(s.fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) flock_refused(s, errno);
}

std::expected<void, SysError> DocumentLock::held() const {
  if (m_state != nullptr && m_state->failure) return std::unexpected(*m_state->failure);
  return {};
}

DocumentLock::DocumentLock(DocumentLock&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}

DocumentLock::~DocumentLock() {
  if (m_state != nullptr) pass_turn(*m_state);
}

boost::asio::awaitable<AsyncDocumentLock> AsyncDocumentLock::take(std::string path) {
  namespace asio = boost::asio;
  State& s = state_for(path);
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&s](auto handler) {
        auto resume = [h = std::move(handler)]() mutable {
          auto executor = asio::get_associated_executor(h);
          asio::post(executor, std::move(h));
        };
        std::unique_lock guard(s.mutex);
        if (!s.taken) {
          s.taken = true;
          s.depth = 1;
          guard.unlock();
          resume();
          return;
        }
        s.queue.push_back(new State::Waiter{false, std::move(resume)});
      },
      asio::use_awaitable);
  AsyncDocumentLock lock(&s);  // from here on, any way out gives the turn back
  if (!open_lock_file(s)) co_return lock;
  // Another process's holder may keep it for long (its own validation): try
  // again after a pause that grows, holding no thread meanwhile.
  asio::steady_timer pause(co_await asio::this_coro::executor);
  auto delay = std::chrono::milliseconds(2);
  while (::flock(s.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      flock_refused(s, errno);
      break;
    }
    pause.expires_after(delay);
    co_await pause.async_wait(asio::use_awaitable);
    delay = std::min(delay * 2, std::chrono::milliseconds(50));
  }
  co_return lock;
}

AsyncDocumentLock::~AsyncDocumentLock() {
  if (m_state != nullptr) pass_turn(*m_state);
}

AsyncDocumentLock::AsyncDocumentLock(AsyncDocumentLock&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)) {}

std::expected<void, SysError> AsyncDocumentLock::held() const {
  if (m_state != nullptr && m_state->failure) return std::unexpected(*m_state->failure);
  return {};
}

AsyncDocumentLock::Here::Here(DocumentLock::State* state) : m_state(state) {
  std::lock_guard guard(m_state->mutex);
  m_state->thread = std::this_thread::get_id();
}

AsyncDocumentLock::Here::~Here() {
  std::lock_guard guard(m_state->mutex);
  m_state->thread = {};
}

}  // namespace tarnwick::platform
