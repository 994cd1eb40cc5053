#pragma once
// A Linux build uses none of these.
// What the Windows tools print, read as pure functions: the process id of a
// listener in `netstat -ano`, the memory column of `tasklist /FO CSV` and the
// creation time of `wmic process ... /format:csv`. The POSIX build reads /proc
// in place of the tools.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::platform::windows {

// The process id at the end of a `netstat -ano` line that lists a listener on
// `port` (":<port>" anywhere and "LISTENING"); nothing for any other line.
std::optional<std::uint32_t> parse_netstat_pid(std::string_view line, std::uint16_t port);

// The memory use in MiB from `tasklist /FI "PID eq N" /NH /FO CSV` output: the
// fifth field of the first non-empty record, "123,456 K" in KiB.
std::optional<double> tasklist_memory_mb(std::string_view output);

// A wall-clock time without an offset.
struct LocalDateTime {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
};

// Whole seconds from the creation time in `wmic ... get CreationDate,... /format:csv`
// output to `now` (both read as local wall-clock times); the last valid data line
// counts. Negative when the creation time lies after `now`.
std::optional<std::int64_t> wmic_age_seconds(std::string_view output, const LocalDateTime& now);

}  // namespace tarnwick::platform::windows
