#pragma once
// The gateway's log files: their merged last lines, those lines as records,
// and emptying the files.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::gateway {

// The four files, in the order they are read and cleared.
std::vector<std::string> log_file_paths();

// The last `count` distinct non-empty lines of all files, trimmed, in byte order,
// with the secrets inside them masked (`mask_secrets_in`).
std::vector<std::string> merged_log_lines(std::uint32_t count);

struct LogEntry {
  std::string id;
  std::string timestamp;
  std::string level;
  std::string module;
  std::string message;
};
Json to_json(const LogEntry& entry);

// Whether the whole text is an RFC 3339 date-time with its offset or "Z", and
// "T" (not a blank) between date and time.
bool is_rfc3339(std::string_view text);
// The local time now as RFC 3339 text with its offset, "2026-01-02T03:04:05.123+08:00".
std::string local_time_rfc3339();

// One line as a record; `now` is the timestamp of a line that carries none.
LogEntry parse_log_entry(std::string_view line, std::size_t position, const std::string& now);

// The last 100 lines as records, newest first.
std::vector<LogEntry> recent_log_entries();

// Empties every existing file; stops at the first that cannot be emptied.
std::expected<void, std::string> clear_log_files();

}  // namespace tarnwick::gateway
