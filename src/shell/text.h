#pragma once
// Text helpers shared by every subsystem: lossy UTF-8 decoding and Unicode trimming.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD (one per
// maximal invalid subpart, as the Unicode standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Removes characters of the Unicode White_Space property from both ends.
std::string_view trim_unicode(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

// Splits at runs of Unicode white space; white space at either end gives no
// empty piece.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Cuts `text` to at most `max_bytes` bytes without splitting a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Percent-encodes every byte but the unreserved characters of RFC 3986
// (letters, digits, "-", ".", "_", "~"), for a value inside a URL.
std::string percent_encode(std::string_view text);

}  // namespace tarnwick
