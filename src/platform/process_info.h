#pragma once
// What the system knows of a running process (read from /proc, in place of
// `tasklist` and `wmic`), and ending one (in place of `taskkill`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// VmRSS of a /proc/<pid>/status text, in KiB.
std::optional<std::uint64_t> parse_resident_kib(std::string_view status);
// The start time (field 22, clock ticks after boot) of a /proc/<pid>/stat text.
std::optional<std::uint64_t> parse_start_ticks(std::string_view stat);

// The resident set of a process in KiB; nothing when it is gone or has none.
std::optional<std::uint64_t> resident_kib(std::uint32_t pid);
// Seconds since the process started, measured against the time since boot.
std::optional<double> process_age_seconds(std::uint32_t pid);

// This process's id.
std::uint32_t own_pid();
// The start time of a running process (clock ticks after boot): with the id,
// it names one process, where the id alone may name a later one.
std::optional<std::uint64_t> process_start_ticks(std::uint32_t pid);
// Whether the process runs: it exists (ours to signal or not) and has not
// ended (a zombie waiting for its parent, or a dead one, has).
bool process_running(std::uint32_t pid);

// The process group a process belongs to; nothing when it is gone.
std::optional<std::uint32_t> process_group_of(std::uint32_t pid);
// A process's command line, its arguments joined by blanks (the kernel's name
// for it when the command line is empty); nothing when it is gone or unreadable.
std::optional<std::string> process_command_line(std::uint32_t pid);
// A /proc/<pid>/cmdline text (NUL-separated arguments) as one line.
std::string joined_command_line(std::string_view cmdline);

// Asks a process to end (SIGTERM) or ends it (SIGKILL), together with the other
// members of its process group, the processes it started, unless that group is
// our own. Errors (already gone, not ours) are not reported.
void signal_process_and_group(std::uint32_t pid, bool force);

}  // namespace tarnwick::platform
