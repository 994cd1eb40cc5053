/*
 * Strips terminal escape sequences: strip_escape_sequences copies bytes up to each ESC and skips
 * the length that escape_sequence_at measures there.
 */
#include "util/escape_codes.h"

#include "util/text.h"

namespace tarnwick {

EscapeSequence escape_sequence_at(std::string_view text, std::size_t at) {
  if (at + 1 == text.size()) return {1, false};  // a "[" may still follow
  if (text[at + 1] != '[') return {1, true};
  std::size_t j = at + 2;
  while (j < text.size() && !is_ascii_letter(text[j])) ++j;
  // No letter before the end: ESC "[12;" runs to the end of the text, length 5, unfinished.
  if (j == text.size()) return {text.size() - at, false};
  return {j + 1 - at, true};
}

std::string strip_escape_sequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    i += escape_sequence_at(text, i).length;
  }
  return out;
}

}  // namespace tarnwick
