/*
 * Reads facts about a process from Linux /proc text files and from the kill and getpgid calls, and
 * signals a process together with its group. The two parsers take a status or stat text. The
 * readers build the /proc/<pid> path, read it through real_file_system and hand the text to the
 * parsers, returning nothing when the file is missing or the text does not parse. process_running
 * pairs a zero-signal probe with the stat state letter, so a zombie counts as ended. The calls
 * keep no shared state.
 */
#include "platform/process_info.h"

#include "platform/file_system.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace tarnwick::platform {
namespace {

// A failed read, for example of a process that is gone, becomes nullopt.
std::optional<std::string> read_proc(const std::string& path) {
  auto text = real_file_system().read(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Accepts only a whole unsigned decimal number. Empty text, a sign, trailing characters and values
// too large for 64 bits all give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Only the first VmRSS line decides. "VmRSS:\t  123456 kB" gives 123456, while a kernel thread's
// text, which has no VmRSS line, gives nothing.
std::optional<std::uint64_t> parse_resident_kib(std::string_view status) {
  constexpr std::string_view k_key = "VmRSS:";
  std::size_t pos = 0;
  while (pos < status.size()) {
    const auto end = status.find('\n', pos);
    // A last line without a newline is still read, because npos takes the rest of the text.
    std::string_view line = status.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? status.size() : end + 1;
    if (!line.starts_with(k_key)) continue;
    line.remove_prefix(k_key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Another unit, such as "12 MB", gives nothing instead of a search for a later VmRSS line.
    if (!line.ends_with(" kB")) return std::nullopt;
    line.remove_suffix(3);
    return parse_u64(line);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parse_start_ticks(std::string_view stat) {
  // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so the
  // fields are counted from its last closing parenthesis; the start time is
  // the 20th field after it.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Counting starts at 3 because the state is the third field. In " S 1 2 … 18 987654", S is field
  // 3, the numbers 1 to 18 are fields 4 to 21, and 987654 is field 22.
  for (int field = 3;; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    const auto end = rest.find_first_of(" \n");
    const auto token = rest.substr(0, end);
    if (field == 22) return parse_u64(token);
    // A text that ends before field 22 gives nothing.
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
}

std::optional<std::uint64_t> resident_kib(std::uint32_t pid) {
  const auto text = read_proc("/proc/" + std::to_string(pid) + "/status");
  if (!text) return std::nullopt;
  return parse_resident_kib(*text);
}

std::optional<double> process_age_seconds(std::uint32_t pid) {
  const auto stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  const auto uptime = read_proc("/proc/uptime");
  if (!stat || !uptime) return std::nullopt;
  const auto ticks = parse_start_ticks(*stat);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (!ticks || hz <= 0) return std::nullopt;
  double since_boot = 0;
  const auto blank = uptime->find(' ');
  const auto [end, ec] = std::from_chars(
      uptime->data(), uptime->data() + (blank == std::string::npos ? uptime->size() : blank), since_boot);
  if (ec != std::errc()) return std::nullopt;
  (void)end;
  // The start time is whole ticks, so a process that has just started can come out slightly
  // negative.
  return since_boot - static_cast<double>(*ticks) / static_cast<double>(hz);
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::uint64_t> process_start_ticks(std::uint32_t pid) {
  // pid 0 gives nothing without reading /proc.
  if (pid == 0) return std::nullopt;
  const auto stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parse_start_ticks(*stat);
}

bool process_running(std::uint32_t pid) {
  const auto target = static_cast<pid_t>(pid);
  if (target <= 0) return false;
  // EPERM means the process exists but is not ours to signal, so it counts as present. Any other
  // failure, such as ESRCH, means it is gone.
  if (::kill(target, 0) != 0 && errno != EPERM) return false;
  // "pid (comm) state ...": the state follows the name's last parenthesis.
  const auto stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  // kill found the process, so an unreadable stat file still counts as running.
  if (!stat) return true;
  const auto close = stat->rfind(')');
  // The state letter sits two characters after the last ')', past one blank. Z (zombie) and X
  // (dead) count as ended, and a text too short to hold the letter counts as running.
  return close == std::string::npos || close + 2 >= stat->size() ||
         ((*stat)[close + 2] != 'Z' && (*stat)[close + 2] != 'X');
}

std::optional<std::uint32_t> process_group_of(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  const pid_t group = ::getpgid(static_cast<pid_t>(pid));
  // getpgid fails for a process that is gone.
  if (group < 0) return std::nullopt;
  return static_cast<std::uint32_t>(group);
}

// Trailing NULs are dropped first so the line does not end in a blank: "node\0a\0" becomes "node
// a".
std::string joined_command_line(std::string_view cmdline) {
  while (!cmdline.empty() && cmdline.back() == '\0') cmdline.remove_suffix(1);
  std::string line(cmdline);
  for (char& c : line) {
    if (c == '\0') c = ' ';
  }
  return line;
}

std::optional<std::string> process_command_line(std::uint32_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  if (const auto cmdline = read_proc(dir + "/cmdline")) {
    if (auto line = joined_command_line(*cmdline); !line.empty()) return line;
  }
  // An empty command line, as a kernel thread has, falls back to the kernel's name, without its
  // trailing newline.
  auto comm = read_proc(dir + "/comm");
  if (!comm) return std::nullopt;
  while (!comm->empty() && comm->back() == '\n') comm->pop_back();
  return *comm;
}

void signal_process_and_group(std::uint32_t pid, bool force) {
  const int sig = force ? SIGKILL : SIGTERM;
  const auto target = static_cast<pid_t>(pid);
  if (target <= 0) return;
  // The group is read before signalling, while the process still exists for getpgid to find.
  const pid_t group = ::getpgid(target);
  ::kill(target, sig);
  // group > 1 skips a failed lookup (-1) as well as groups 0 and 1. Skipping our own group keeps
  // this process out of its own signal.
  if (group > 1 && group != ::getpgrp()) ::kill(-group, sig);
}

}  // namespace tarnwick::platform
