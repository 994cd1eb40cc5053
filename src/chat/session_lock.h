#pragma once
// OpenClaw's own lock of its session index, taken the way OpenClaw takes it,
// so that our read-modify-write of sessions.json and OpenClaw's never run at
// once and neither loses the other's entry. The lock is the file
// "sessions.json.lock" in the index's folder (by its real path), created only
// where none is, holding {"pid", "createdAt", "starttime"} of its holder. A
// lock whose holder no longer runs (an id that now names another process
// included), one older than the stale age, and one that names no holder and
// was not written to for that long, is taken over; any other is waited for,
// 50 ms more between tries each time up to 1 s, until the time-out. One that
// can never end (not a regular file, or a running holder's lock made in the
// future) is refused at once, in words that name the file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/awaitable.h"

namespace tarnwick::chat {

// OpenClaw's limits for its session index.
struct IndexLockLimits {
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  std::chrono::milliseconds stale = std::chrono::seconds(30);
};

// What a lock file says of its holder; each member absent where the file does
// not give it in OpenClaw's form.
struct LockHolder {
  std::optional<std::uint32_t> pid;
  std::optional<std::string> created_at;
  std::optional<std::uint64_t> start_ticks;
};
LockHolder parse_lock_holder(std::string_view text);

// Whether a lock that is there may be taken over, as OpenClaw judges it.
// `modified_age` is how long ago the file was last written; nothing when it is
// gone again.
struct HolderState {
  bool running = false;                      // the holder's id names a running process
  std::optional<std::uint64_t> start_ticks;  // that process's start
};
bool lock_is_stale(const LockHolder& holder, const HolderState& state, std::int64_t now_ms,
                   std::optional<std::chrono::milliseconds> modified_age, std::chrono::milliseconds stale);

// Why a lock that another process holds will never be let go of nor grow
// stale, in words; nothing for a lock that may end. A running holder whose
// lock was made more than the stale age from now (its `createdAt` lies ahead)
// is one: its age would never pass the stale age.
std::optional<std::string> never_released(const LockHolder& holder, const HolderState& state, std::int64_t now_ms,
                                          std::chrono::milliseconds stale);

// A held lock; released (its file removed, when it is still ours) when destroyed.
class IndexLock {
 public:
  IndexLock(std::string path, std::string payload) : m_path(std::move(path)), m_payload(std::move(payload)) {}
  IndexLock(IndexLock&& other) noexcept : m_path(std::move(other.m_path)), m_payload(std::move(other.m_payload)) {
    other.m_path.clear();
  }
  IndexLock& operator=(IndexLock&&) = delete;
  IndexLock(const IndexLock&) = delete;
  ~IndexLock();
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_payload;
};

// The lock path of the index at `index_path`: its folder's real path, then
// "sessions.json.lock".
std::string index_lock_path(const std::string& index_path);

// Takes the lock of the index at `index_path`, waiting on timers (no worker is
// held). Fails in words when it stays taken past the time-out, at once when it
// can never be let go of, and when the lock file cannot be made.
boost::asio::awaitable<std::expected<IndexLock, std::string>> lock_session_index(std::string index_path,
                                                                                 IndexLockLimits limits = {});

}  // namespace tarnwick::chat
