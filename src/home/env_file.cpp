/*
 * Reads and writes single keys of the agent home's env file, whose lines look like export
 * KEY="value". A read parses the whole text on each call and returns the first matching line after
 * trimming. A write checks the key and value, creates the parent folder owner-only, and then
 * rewrites the text through edit_env_file. edit_env_file routes the read-modify-write through the
 * platform document editor with owner-only file permissions.
 */
#include "home/env_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "platform/document_edit.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tarnwick::home {
namespace {

// Accepts an ASCII letter or underscore followed by letters, digits or underscores; "_A1" passes,
// while "1A" and "" fail.
bool is_variable_name(std::string_view key) {
  if (key.empty() || !(is_ascii_letter(key.front()) || key.front() == '_')) return false;
  return std::all_of(key.begin(), key.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '_'; });
}

}  // namespace

std::optional<std::string> read_env_value(const std::string& path, std::string_view key) {
  auto text = platform::real_file_system().read(path);
  // A missing, unreadable or non-UTF-8 file gives no value, the same as a missing key.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::string prefix = "export " + std::string(key) + "=";
  for (auto raw : split_lines(*text)) {
    std::string_view line = trim_unicode(raw);
    // The match is case-sensitive and covers the whole prefix up to "=", so key K does not match a
    // line for KEY or k.
    if (!line.starts_with(prefix)) continue;
    while (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    while (!line.empty() && line.front() == '\'') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\'') line.remove_suffix(1);
    // Repeated prefixes are peeled off, then every leading and trailing double quote, then every
    // single quote. export K="ends'" gives ends, and export K= "spaced" keeps the blank and the
    // inner quote, giving ` "spaced`.
    return std::string(line);
  }
  // Reached only when no trimmed line starts with the prefix.
  return std::nullopt;
}

std::expected<void, std::string> write_env_value(const std::string& path, std::string_view key,
                                                 std::string_view value) {
  // Checked before any file access, so a refused pair leaves the file untouched.
  if (key.find_first_of("\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(std::string("环境变量的键和值不能包含换行符"));
  }
  // A NUL cannot reach any process's environment: the gateway could not be started with it.
  if (key.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("环境变量的键和值不能包含空字符 (U+0000)"));
  }
  if (!is_variable_name(key)) {
    return std::unexpected(
        fmt::format("环境变量名 \"{}\" 无效：只能包含字母、数字和下划线，且不能以数字开头", quoted_value(key)));
  }
  // The parent folder is made owner-only before the edit, since this write may create the first
  // file of the agent home.
  const std::filesystem::path p(path);
  if (p.has_parent_path()) {
    if (auto r = platform::real_file_system().make_private_dir(p.parent_path().string()); !r) {
      return std::unexpected(r.error().text);
    }
  }
  const std::string prefix = "export " + std::string(key) + "=";
  // The value is wrapped in quotes without escaping, so a"b is written as "a"b"; read_env_value
  // strips only the outer quotes and returns a"b.
  const std::string new_line = prefix + "\"" + std::string(value) + "\"";
  return edit_env_file(path, [&](std::string& text) -> std::expected<bool, std::string> {
    std::vector<std::string> lines;
    bool replaced = false;
    for (auto line : split_lines(text)) {
      // Only the first line that starts with the exact, untrimmed prefix is replaced. Later
      // duplicates and indented lines stay, and with no match the new line is appended.
      if (!replaced && line.starts_with(prefix)) {
        lines.push_back(new_line);
        replaced = true;
      } else {
        lines.emplace_back(line);
      }
    }
    if (!replaced) lines.push_back(new_line);
    // Joining with \n turns CRLF line ends into \n and leaves no trailing newline, as the tests
    // expect.
    text = join(lines, "\n");
    // Always asks for a write, even when the text comes out identical.
    return true;
  });
}

std::expected<void, std::string> edit_env_file(
    const std::string& path, const std::function<std::expected<bool, std::string>(std::string&)>& change) {
  static const platform::DocumentRule<std::string> k_rule{
      .read = [](const platform::ReadText& text) -> std::expected<std::string, std::string> {
        if (!text) return std::unexpected(text.error().text);
        if (!*text) return std::string();
        if (!is_valid_utf8(**text)) return std::unexpected(std::string("env 文件不是有效的 UTF-8 文本，未修改"));
        return **text;
      },
      .write = [](const std::string& text) -> std::expected<std::string, std::string> { return text; },
      .mode = platform::secret_file_options(),
      .write_failure = "",
  };
  return platform::edit_document<std::string>(path, k_rule, change);
}

}  // namespace tarnwick::home
