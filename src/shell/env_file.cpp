/*
 * Reads and writes `export KEY=value` lines of a shell env file. The reader returns the first
 * matching line's value with its surrounding quotes stripped. The writer, under a file lock,
 * rewrites the first matching line or appends one, then replaces the whole file with owner-only
 * permissions.
 */
#include "shell/env_file.h"

#include <cerrno>
#include <filesystem>

#include "platform/file_system.h"
#include "shell/file_lock.h"
#include "util/text.h"

namespace tarnwick {

std::optional<std::string> read_env_value(const std::string& path, std::string_view key) {
  auto text = platform::real_file_system().read(path);
  // An unreadable or non-UTF-8 file reads as if the key were absent.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::string prefix = "export " + std::string(key) + "=";
  for (auto raw : split_lines(*text)) {
    std::string_view line = trim_unicode(raw);
    // Lines are trimmed before matching, so indented lines match; the first match wins even when
    // later lines set the key again.
    if (!line.starts_with(prefix)) continue;
    while (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    while (!line.empty() && line.front() == '\'') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\'') line.remove_suffix(1);
    // Double quotes come off both ends before single quotes, so `export K="'v'"` yields v.
    return std::string(line);
  }
  return std::nullopt;
}

std::expected<void, std::string> write_env_value(const std::string& path, std::string_view key,
                                                 std::string_view value) {
  // A line break in either would split the entry into further lines of the file.
  if (key.find_first_of("\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(std::string("环境变量的键和值不能包含换行符"));
  }
  auto& files = platform::real_file_system();
  // The lock is held until return, covering both the read and the replace.
  auto guard = lock_file(path);
  std::string text;
  if (auto current = files.read(path)) {
    if (!is_valid_utf8(*current)) {
      return std::unexpected(std::string("env 文件不是有效的 UTF-8 文本，未修改"));
    }
    text = std::move(*current);
  } else if (current.error().code != ENOENT) {
    return std::unexpected(current.error().text);
  }
  const std::string prefix = "export " + std::string(key) + "=";
  const std::string new_line = prefix + "\"" + std::string(value) + "\"";
  std::vector<std::string> lines;
  bool replaced = false;
  for (auto line : split_lines(text)) {
    // Lines are compared as they stand, without trimming, and only the first line with the key is
    // replaced; later ones are kept unchanged.
    if (!replaced && line.starts_with(prefix)) {
      lines.push_back(new_line);
      replaced = true;
    } else {
      lines.emplace_back(line);
    }
  }
  // With no matching line, the entry goes at the end, always with the value in double quotes.
  if (!replaced) lines.push_back(new_line);
  const std::string out = join(lines, "\n");
  const std::filesystem::path p(path);
  if (p.has_parent_path()) {
    if (auto r = files.make_private_dir(p.parent_path().string()); !r) return std::unexpected(r.error().text);
  }
  // The file is written with mode 0600 only after its parent directory has been made private.
  if (auto r = files.replace(path, out, {0600, {}}); !r) return std::unexpected(r.error().text);
  return {};
}

}  // namespace tarnwick
