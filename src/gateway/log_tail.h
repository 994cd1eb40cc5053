#pragma once
// The last lines of a log file, read from its end, so that the cost follows the
// lines asked for and not the size of the file.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::gateway {

// Decodes bytes that are not UTF-8 as the web's decoders do with GBK as the
// fallback: a byte-order mark at the start of the file picks UTF-8, UTF-16LE or
// UTF-16BE (and is dropped); otherwise GBK (as GB18030). Invalid sequences
// become U+FFFD. `at_file_start` says whether `bytes` begin the file.
std::string decode_fallback(std::string_view bytes, std::string_view file_start, bool at_file_start);

// The GBK decoding alone.
std::string decode_gbk(std::string_view bytes);

// The last `count` lines of a file: a line ends at a line feed (a carriage
// return before it is dropped), a last line without one counts, a final line
// feed gives no empty line. UTF-8 text is taken as it is; when these lines are
// not valid UTF-8 they are decoded by `decode_fallback`. The error is the
// system's text.
std::expected<std::vector<std::string>, std::string> read_last_lines(const std::string& path, std::size_t count);

}  // namespace tarnwick::gateway
