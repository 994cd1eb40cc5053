#pragma once
// Terminal escape sequences (colours, cursor moves) taken out of what a
// program printed, so that its text can be read or shown.
#include <string>
#include <string_view>

namespace tarnwick {

// Removes every ESC sequence: ESC "[" and what follows up to and with the first
// ASCII letter (to the end of the text when no letter follows); any other ESC
// goes alone, and the character after it stays.
std::string strip_escape_sequences(std::string_view text);

}  // namespace tarnwick
