#pragma once
// The text toolbox every module reaches for: splitting, trimming, case, joining
// and replacing, UTF-8 checks and decoding. It knows nothing of Tarnwick.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Every piece between separators, empty ones included: "a,,b" gives "a", "",
// "b"; "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// Splits after every line feed; a CR before the LF is dropped; a last line
// without a line feed counts; no empty line follows a final line feed.
std::vector<std::string_view> split_lines(std::string_view text);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) from both ends.
std::string_view trim_ascii(std::string_view text);

// ASCII letters in lower (upper) case; every other byte as it is.
std::string lower_ascii(std::string_view text);
std::string upper_ascii(std::string_view text);

// An ASCII digit, 0 to 9 (never a digit of another script, whatever the locale).
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An ASCII letter, A to Z or a to z (never a letter of another script or a byte
// of a UTF-8 sequence, whatever the locale).
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An ASCII letter or digit.
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || is_digit(c); }

// The pieces with `separator` between them.
std::string join(std::span<const std::string_view> pieces, std::string_view separator);
std::string join(std::span<const std::string> pieces, std::string_view separator);

// Every occurrence of `from` (not empty) replaced by `to`, left to right; the
// replacement is not searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD (one per
// maximal invalid subpart, as the Unicode standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
// The offset of the first byte that starts no valid UTF-8 sequence.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// Removes characters of the Unicode White_Space property from both ends.
std::string_view trim_unicode(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

// Splits at runs of Unicode white space; white space at either end gives no
// empty piece.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// `text` cut to at most `limit` bytes at a character boundary, "…" added when cut.
std::string cut_text(std::string_view text, std::size_t limit);

// A value that a message quotes (an id, a name, a path, a value the caller
// sent), cut to `k_quoted_value_limit` bytes: a huge argument never comes back
// as a huge error.
inline constexpr std::size_t k_quoted_value_limit = 256;
inline std::string quoted_value(std::string_view value) { return cut_text(value, k_quoted_value_limit); }

// A text in its debug form, as the log lines quote it: in double quotation
// marks, with quotation marks, backslashes, \n, \r and \t escaped and every
// other control character written \u{1b}, so that a value never ends its log
// line early: "a\"b".
std::string debug_quoted(std::string_view text);

// An optional value as the log lines write it: "None" when absent, else
// "Some(" + the value + ")", a text in its debug form (Some("a\"b")).
std::string some_or_none(const std::optional<std::string>& value);
std::string some_or_none(std::optional<std::int64_t> value);

// What is wrong with a name a writer is to store (a provider, a model id, a
// channel id, a task's name), `what` naming it: "{what}不能为空" when empty,
// "{what}不能包含控制字符 (U+001F)" for the first control character (C0, DEL,
// C1; a NUL included); none when it is fine.
std::optional<std::string> name_fault(std::string_view what, std::string_view name);

// Two lower-case hex digits per byte, high nibble first: "\x0f\xa0" gives "0fa0".
std::string to_hex(std::string_view bytes);

// Percent-encodes every byte but the unreserved characters of RFC 3986
// (letters, digits, "-", ".", "_", "~"), for a value inside a URL.
std::string percent_encode(std::string_view text);

}  // namespace tarnwick
