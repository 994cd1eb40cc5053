/*
 * Splits the agent's output bytes at line feeds and keeps an unfinished line in m_partial until
 * its line feed or finish arrives. Each line is therefore decoded and cleaned in one go, and a
 * character cut by a read is never decoded in halves. Lines pass through a markdown LineCleaner.
 * Blank lines are held and handed on only in front of the next kept line, and noise lines are
 * dropped.
 */
#include "chat/reply_stream.h"

#include <array>

#include "util/text.h"

namespace tarnwick::chat {
namespace {

constexpr std::array<std::string_view, 9> k_noise_markers = {
    "ExperimentalWarning", "untrusted metadata",    "{\"label\":",     "plugin registering", "channel registered",
    "route registered",    "HTTP route registered", "channel manager", "registered (auth:"};

constexpr std::array<std::string_view, 4> k_level_tags = {"[INFO]", "[WARN]", "[DEBUG]", "[ERROR]"};

}  // namespace

bool is_noise_line(std::string_view t) {
  if (t.empty()) return true;
  for (const auto marker : k_noise_markers) {
    if (t.find(marker) != std::string_view::npos) return true;
  }
  for (const auto tag : k_level_tags) {
    if (t.starts_with(tag)) return true;
  }
  // A dated log line needs at least 24 bytes, four digits and '-' in front, and " INFO " anywhere;
  // "2026-03-14 INFO ok" has 18 bytes and stays.
  return t.size() >= 24 && is_digit(t[0]) && is_digit(t[1]) && is_digit(t[2]) && is_digit(t[3]) && t[4] == '-' &&
         t.find(" INFO ") != std::string_view::npos;
}

std::string ReplyStream::take_line(std::string_view bytes) {
  const auto line = m_cleaner.line(decode_utf8_lossy(bytes));
  if (!line) return {};
  // Blank lines count only after the first kept line, and finish never flushes them, so blanks at
  // either end vanish.
  if (trim_unicode(*line).empty()) {
    if (m_started) ++m_blank_lines;
    return {};
  }
  // A noise line neither hands on nor resets the blank lines already held.
  if (is_noise_line(trim_unicode(*line))) return {};
  std::string out(m_blank_lines, '\n');
  m_blank_lines = 0;
  m_started = true;
  out += *line;
  out += '\n';
  return out;
}

std::string ReplyStream::feed(std::string_view bytes) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos; nl = bytes.find('\n', start)) {
    if (m_partial.empty()) {
      out += take_line(bytes.substr(start, nl - start));
    } else {
      m_partial.append(bytes.substr(start, nl - start));
      out += take_line(m_partial);
      m_partial.clear();
    }
    start = nl + 1;
  }
  m_partial.append(bytes.substr(start));
  return out;
}

std::string ReplyStream::finish() {
  if (m_partial.empty()) return {};
  std::string out = take_line(m_partial);
  m_partial.clear();
  return out;
}

}  // namespace tarnwick::chat
