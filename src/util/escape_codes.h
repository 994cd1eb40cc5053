#pragma once
// Terminal escape sequences (colours, cursor moves) taken out of what a
// program printed, so that its text can be read or shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// The sequence an ESC begins: ESC "[" and what follows up to and with the first
// ASCII letter; any other ESC alone. A text that ends before the sequence does
// (no letter yet, or an ESC as its last byte) leaves it unfinished: its length
// is then the rest of the text.
struct EscapeSequence {
  std::size_t length = 0;
  bool finished = false;
};

// The sequence at `text[at]`, which is an ESC.
EscapeSequence escape_sequence_at(std::string_view text, std::size_t at);

// Removes every ESC sequence, an unfinished one with the rest of the text; the
// character after a lone ESC stays.
std::string strip_escape_sequences(std::string_view text);

}  // namespace tarnwick
