#pragma once
// A Linux build uses only `exit_code_text` here (the gateway's exit, in service_start.cpp).
// What the Windows tools print, read as pure functions: the process id of a
// listener in `netstat -ano`, the memory column of `tasklist /FO CSV` and the
// creation time of `wmic process ... /format:csv`, plus the text of a Windows
// exit code. The POSIX build reads /proc in place of the tools.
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

// "exit code: 1"; a code with its top bit set in hexadecimal, "exit code: 0xc0000005".
std::string exit_code_text(std::uint32_t code);

}  // namespace tarnwick::platform::windows
