/*
 * Handles JSON text outside the parser: positions as line and column, checks before parsing (UTF-8
 * validity and nesting depth), finding object lines and the end of a value, and short messages for
 * nlohmann exceptions. find_bracket is the shared scanner. It skips brackets inside string
 * literals and hands each other bracket to a step function, with which json_text_fault and
 * json_value_end keep their own depth counts.
 */
#include "util/json_read.h"

#include <fmt/format.h>

#include "util/text.h"

namespace tarnwick {
namespace {

// Hands each bracket of `text` from `from` on that stands outside the strings
// to `step` until `step` says to stop: the offset of that bracket, else npos.
template <typename Step>
std::size_t find_bracket(std::string_view text, std::size_t from, Step step) {
  bool in_string = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped byte, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if ((c == '{' || c == '[' || c == '}' || c == ']') && step(c)) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool opens(char bracket) { return bracket == '{' || bracket == '['; }

}  // namespace

// Columns count characters, not bytes: in "状态x", offset 6 gives column 3, since each of the two
// three-byte characters counts once. An offset past the end is clamped.
std::string text_position(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // continuation bytes belong to the character before
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

std::optional<std::string> json_text_fault(std::string_view text, std::size_t max_depth) {
  if (const auto bad = first_invalid_utf8(text)) {
    return fmt::format("not valid UTF-8 at {}", text_position(text, *bad));
  }
  // A stray closing bracket is the parser's to report.
  std::size_t depth = 0;
  const std::size_t deep = find_bracket(text, 0, [&](char c) {
    // Stops at the first opener deeper than max_depth: with max_depth 2, "[[[" stops at offset 2.
    if (opens(c)) return ++depth > max_depth;
    // Keeps the depth from going below zero on a stray closer.
    if (depth > 0) --depth;
    return false;
  });
  if (deep == std::string_view::npos) return std::nullopt;
  return fmt::format("parse error at {}: nesting deeper than {} levels", text_position(text, deep), max_depth);
}

std::size_t next_object_line(std::string_view text, std::size_t from) {
  constexpr std::string_view k_blanks = " \t\r\v\f";
  constexpr auto npos = std::string_view::npos;
  std::size_t line = from;
  // A start in the middle of a line moves to the next line; 0, or a start just after "\n", is
  // already a line start.
  if (line != 0 && line <= text.size() && text[line - 1] != '\n') {
    line = text.find('\n', line);
    if (line == npos) return npos;
    ++line;
  }
  while (line < text.size()) {
    const std::size_t first = text.find_first_not_of(k_blanks, line);
    if (first == npos) return npos;
    // Only a line whose first non-blank byte is "{" counts; a blank line stops at its "\n" and is
    // skipped.
    if (text[first] == '{') return first;
    const std::size_t next = text.find('\n', first);
    if (next == npos) return npos;
    line = next + 1;
  }
  return npos;
}

// open is the offset of an opening bracket. The result is one past its matching closer, or the
// text's size when it never closes: in {"a":[1]} x, from 0 it gives 9.
std::size_t json_value_end(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  const std::size_t close = find_bracket(text, open, [&](char c) {
    if (opens(c)) {
      ++depth;
      return false;
    }
    return --depth == 0;
  });
  return close == std::string_view::npos ? text.size() : close + 1;
}

std::string without_library_tag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    // Removes the library's tag up to and including its "] ", leaving only the message.
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

std::optional<std::string> json_fault(std::string_view text, std::size_t max_depth) {
  auto v = parse_json<nlohmann::json>(text, max_depth);
  if (v) return std::nullopt;
  return v.error();
}

namespace {

std::string syntax_fault(std::string_view text, std::size_t bytes_read) {
  if (trim_unicode(text).empty()) return fmt::format("parse error at {}: no JSON value", text_position(text, 0));
  // The parser counts the byte it stopped at.
  const std::size_t at = bytes_read == 0 ? 0 : bytes_read - 1;
  if (at >= text.size()) {
    return fmt::format("parse error at {}: the text ends inside the value", text_position(text, text.size()));
  }
  // The character itself is not quoted: the text may be a file that is not ours.
  return fmt::format("parse error at {}: unexpected character", text_position(text, at));
}

}  // namespace

std::string parse_failure_text(std::string_view text, const nlohmann::json::exception& e) {
  if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e))
    return syntax_fault(text, syntax->byte);
  if (dynamic_cast<const nlohmann::json::out_of_range*>(&e) != nullptr)
    return "parse error: a number too large to hold";
  return "parse error: not valid JSON";
}

}  // namespace tarnwick
