#include "shell/env_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "shell/files.h"
#include "shell/text.h"

namespace tarnwick {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return lines;
}

std::optional<std::string> read_env_value(const std::string& path, std::string_view key) {
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::string prefix = "export " + std::string(key) + "=";
  for (auto raw : split_lines(*text)) {
    std::string_view line = trim_unicode(raw);
    if (!line.starts_with(prefix)) continue;
    while (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    while (!line.empty() && line.front() == '\'') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\'') line.remove_suffix(1);
    return std::string(line);
  }
  return std::nullopt;
}

std::expected<void, std::string> ensure_private_dir(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return {};
  std::error_code ec;
  const std::filesystem::path dir(path);
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(platform::sys_error(errno).text);
  return {};
}

std::expected<void, std::string> write_env_value(const std::string& path, std::string_view key,
                                                 std::string_view value) {
  if (key.find_first_of("\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(std::string("环境变量的键和值不能包含换行符"));
  }
  auto guard = lock_file(path);
  std::string text;
  if (auto current = read_file(path)) {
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
    if (!replaced && line.starts_with(prefix)) {
      lines.push_back(new_line);
      replaced = true;
    } else {
      lines.emplace_back(line);
    }
  }
  if (!replaced) lines.push_back(new_line);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out += '\n';
    out += lines[i];
  }
  const std::filesystem::path p(path);
  if (p.has_parent_path()) {
    if (auto r = ensure_private_dir(p.parent_path().string()); !r) return r;
  }
  if (auto r = write_file_with_parents(path, out, 0600); !r) return std::unexpected(r.error().text);
  return {};
}

}  // namespace tarnwick
