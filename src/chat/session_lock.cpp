#include "chat/session_lock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "dispatch/awaited.h"
#include "platform/file_system.h"
#include "platform/process_info.h"
#include "util/json.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/utc_time.h"

namespace tarnwick::chat {
namespace {

using std::chrono::milliseconds;

// A whole number of at least 0, as JavaScript counts a number whole.
std::optional<std::uint64_t> whole_member(const Json& object, std::string_view key) {
  const auto v = number_member(object, key);
  if (!v || *v < 0 || std::floor(*v) != *v || *v > 9007199254740991.0) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

// What OpenClaw writes into its lock file (JSON.stringify with two blanks).
std::string holder_payload() {
  const auto pid = platform::own_pid();
  std::string text =
      fmt::format("{{\n  \"pid\": {},\n  \"createdAt\": \"{}\"", pid, rfc3339_utc_from_ms(now_ms()).value_or(""));
  if (const auto ticks = platform::process_start_ticks(pid)) text += fmt::format(",\n  \"starttime\": {}", *ticks);
  text += "\n}";
  return text;
}

std::optional<milliseconds> modified_age(const std::string& path) {
  const auto stamp = platform::real_file_system().stamp(path);
  if (!stamp) return std::nullopt;
  return milliseconds(std::max<std::int64_t>(0, now_ms() - stamp->modified_ns / 1'000'000));
}

std::string not_a_file_text(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::folder:
      return "是一个文件夹，不是锁文件";
    case platform::EntryKind::link:
      return "是一个符号链接，不是锁文件";
    default:
      return "是一个特殊文件 (FIFO、设备或套接字)，不是锁文件";
  }
}

std::string lasting_lock_text(const std::string& path, const std::string& why) {
  return fmt::format("会话索引的锁 {} {}，不会被释放: 请确认没有程序在使用后移除它", path, why);
}

}  // namespace

LockHolder parse_lock_holder(std::string_view text) {
  LockHolder holder;
  const auto parsed = try_parse_json(text);
  if (!parsed || !parsed->is_object()) return holder;
  if (const auto pid = whole_member(*parsed, "pid"); pid && *pid > 0 && *pid <= 0x7FFFFFFFU) {
    holder.pid = static_cast<std::uint32_t>(*pid);
  }
  holder.created_at = text_member(*parsed, "createdAt");
  holder.start_ticks = whole_member(*parsed, "starttime");
  return holder;
}

bool lock_is_stale(const LockHolder& holder, const HolderState& state, std::int64_t now_ms,
                   std::optional<milliseconds> modified_age, milliseconds stale) {
  // A holder that runs no more, or whose id a later process took over.
  const bool gone =
      holder.pid &&
      (!state.running || (holder.start_ticks && state.start_ticks && *holder.start_ticks != *state.start_ticks));
  std::optional<std::int64_t> created;
  if (holder.created_at) created = parse_rfc3339_ms(*holder.created_at);
  const bool too_old = created && std::max<std::int64_t>(0, now_ms - *created) > stale.count();
  if (gone || too_old) return true;
  // A file that names no holder or no time (one being written among them) is
  // judged by its last write.
  if (holder.pid && created) return false;
  return modified_age && *modified_age > stale;
}

std::optional<std::string> never_released(const LockHolder& holder, const HolderState& state, std::int64_t now_ms,
                                          milliseconds stale) {
  if (!holder.pid || !holder.created_at || !state.running) return std::nullopt;
  if (holder.start_ticks && state.start_ticks && *holder.start_ticks != *state.start_ticks) return std::nullopt;
  const auto created = parse_rfc3339_ms(*holder.created_at);
  // Its age counts from a time still to come: it would never grow old.
  if (!created || *created - now_ms <= stale.count()) return std::nullopt;
  return fmt::format("由仍在运行的 pid={} 持有，创建时间 {} 晚于现在，永远不会过期", *holder.pid, *holder.created_at);
}

std::string index_lock_path(const std::string& index_path) {
  const std::filesystem::path index(index_path);
  auto folder = platform::real_file_system().written_path(index.parent_path().string());
  const std::filesystem::path dir = folder ? std::filesystem::path(*folder) : index.parent_path();
  return (dir / (index.filename().string() + ".lock")).string();
}

IndexLock::~IndexLock() {
  auto& files = platform::real_file_system();
  if (m_path.empty()) return;
  // Only our own: a lock taken over from us as stale is its new holder's.
  if (auto text = files.read(m_path); text && *text == m_payload) (void)files.remove_file(m_path);
}

boost::asio::awaitable<std::expected<IndexLock, std::string>> lock_session_index(std::string index_path,
                                                                                 IndexLockLimits limits) {
  auto& files = platform::real_file_system();
  const std::string path = index_lock_path(index_path);
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::uint32_t> holder_pid;
  for (int attempt = 1; std::chrono::steady_clock::now() - started < limits.timeout; ++attempt) {
    std::string payload = holder_payload();
    auto made = files.write_new(path, payload, 0600);
    if (made) co_return IndexLock(path, std::move(payload));
    if (made.error().code != EEXIST) {
      co_return std::unexpected(fmt::format("无法创建会话索引的锁 {}: {}", path, made.error().text));
    }
    // Only a regular file is ever let go of by a holder (OpenClaw writes no
    // other): anything else at the lock's name would be waited for in vain.
    if (const auto what = files.entry(path); what && what->kind != platform::EntryKind::file) {
      if (what->kind == platform::EntryKind::missing) continue;
      co_return std::unexpected(lasting_lock_text(path, not_a_file_text(what->kind)));
    }
    const auto text = files.read(path);
    const LockHolder holder = parse_lock_holder(text ? *text : std::string());
    holder_pid = holder.pid;
    HolderState state;
    if (holder.pid) state = {platform::process_running(*holder.pid), platform::process_start_ticks(*holder.pid)};
    if (auto lasting = never_released(holder, state, now_ms(), limits.stale)) {
      co_return std::unexpected(lasting_lock_text(path, *lasting));
    }
    if (lock_is_stale(holder, state, now_ms(), modified_age(path), limits.stale)) {
      // Removed only as it was judged: a holder that took it meanwhile keeps it.
      if (const auto again = files.read(path); again && text && *again == *text) (void)files.remove_file(path);
      continue;
    }
    co_await dispatch::pause(milliseconds(std::min(1000, 50 * attempt)));
  }
  co_return std::unexpected(fmt::format("会话索引被占用: 等待 {} 毫秒后 {} 仍未释放 (持有者: {})",
                                        limits.timeout.count(), path,
                                        holder_pid ? fmt::format("pid={}", *holder_pid) : "unknown"));
}

}  // namespace tarnwick::chat
