#pragma once
// The agent home's env file: lines of the form  export KEY="value".
#include <expected>
#include <functional>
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

// The env file's read-modify-write (platform/document_edit.h): its text (empty
// when missing) handed to `change`, which edits it in place and answers
// whether to write it; a file that is no UTF-8 text is refused unchanged, and
// the file is owner-only afterwards (it holds keys). The errors are texts for
// the caller to wrap.
std::expected<void, std::string> edit_env_file(
    const std::string& path, const std::function<std::expected<bool, std::string>(std::string&)>& change);

}  // namespace tarnwick::home
