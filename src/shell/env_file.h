#pragma once
// The agent home's env file: lines of the form  export KEY="value".
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Splits after every line feed; a CR before the LF is dropped; a last line
// without a line feed counts; no empty line follows a final line feed.
std::vector<std::string_view> split_lines(std::string_view text);

std::optional<std::string> read_env_value(const std::string& path, std::string_view key);
// Sets one key, replacing its first line or appending one; other lines stay.
// The error is a text for the caller to wrap.
std::expected<void, std::string> write_env_value(const std::string& path, std::string_view key,
                                                 std::string_view value);

// Creates the agent home (owner-only) when it is missing.
std::expected<void, std::string> ensure_private_dir(const std::string& path);

}  // namespace tarnwick
