#pragma once
// The agent home's env file: lines of the form  export KEY="value".
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::home {

std::optional<std::string> read_env_value(const std::string& path, std::string_view key);
// Sets one key, replacing its first line or appending one; other lines stay.
// A key that is no variable name (ASCII letters, digits and "_", not starting
// with a digit: what a shell and the gateway's start take as one) is refused.
// The error is a text for the caller to wrap.
std::expected<void, std::string> write_env_value(const std::string& path, std::string_view key, std::string_view value);

}  // namespace tarnwick::home
