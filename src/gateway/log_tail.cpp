/*
 * Finds where the last N lines of a file begin by scanning backwards in blocks for line feeds,
 * then reads only from there to the end and decodes that tail. read_last_lines reads the first
 * three bytes to spot a byte-order mark and passes the code-unit width to tail_start. It reads the
 * tail with read_span and keeps the bytes as they are when they are valid UTF-8. Otherwise
 * decode_fallback picks UTF-16, lossy UTF-8 or GB18030 through iconv. In the GB18030 case,
 * malformed_length decides how many bytes each replacement character stands for.
 */
#include "gateway/log_tail.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_system.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::gateway {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
constexpr std::string_view k_utf8_bom = "\xEF\xBB\xBF";
// The scan block size; tail_start rounds it to an even count so that UTF-16 units stay aligned.
constexpr std::size_t k_block = 64 * 1024;

enum class Units { bytes, utf16le, utf16be };

Units units_of(std::string_view file_start) {
  if (file_start.starts_with("\xFF\xFE")) return Units::utf16le;
  if (file_start.starts_with("\xFE\xFF")) return Units::utf16be;
  return Units::bytes;
}

// Encodes by range. 0x4F60 takes the three-byte branch and becomes E4 BD A0.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Pairs of bytes form code units. A high surrogate followed by a low one forms one code point:
// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate that is not part of a pair becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) {
      out += k_replacement;
    } else {
      append_utf8(out, u);
    }
  }
  if (i < bytes.size()) out += k_replacement;  // half a code unit at the end
  return out;
}

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// How many bytes one malformed GB18030 sequence at the start of `rest` spans,
// by the web decoder's rules (an ASCII byte after a lead byte is not consumed).
std::size_t malformed_length(std::string_view rest) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  // A byte that is not a lead byte counts as one malformed byte. A lead byte as the last byte
  // counts alone.
  if (!in(at(0), 0x81, 0xFE) || rest.size() < 2) return rest.size() < 2 ? rest.size() : 1;
  // A digit as the second byte marks the four-byte form. If the input ends before that form
  // completes, everything left counts as one sequence.
  if (in(at(1), 0x30, 0x39)) {
    if (rest.size() < 3) return rest.size();
    if (!in(at(2), 0x81, 0xFE)) return 1;
    if (rest.size() < 4) return rest.size();
    return in(at(3), 0x30, 0x39) ? 4 : 1;
  }
  // In the two-byte form, a second byte below 0x80 is left for the next step, so "\xC4\n" keeps
  // its line feed. Otherwise both bytes go, as with "\x81\xFF".
  return at(1) < 0x80 ? 1 : 2;
}

// The bytes [from, end) of a file that was at least `end` bytes long when opened.
std::expected<std::string, std::string> read_span(platform::ReadableFile& file, std::int64_t from, std::int64_t end) {
  const auto length = static_cast<std::size_t>(end - from);
  auto read = file.read_at(static_cast<std::uint64_t>(from), length);
  if (!read) return std::unexpected(read.error().text);
  // A read shorter than asked means the file shrank after its size was taken; this is reported as
  // an error rather than as a partial tail.
  if (read->size() != length) return std::unexpected(std::string("日志文件在读取时变短"));
  return std::move(*read);
}

// Where the last `count` lines of [data_start, size) begin.
std::expected<std::int64_t, std::string> tail_start(platform::ReadableFile& file, std::int64_t data_start,
                                                    std::int64_t size, Units units, std::size_t count) {
  const std::int64_t unit = units == Units::bytes ? 1 : 2;
  // Only whole code units from data_start count as line feeds.
  std::int64_t end = data_start + (size - data_start) / unit * unit;
  std::size_t feeds = 0;
  bool skip_final = true;  // a line feed that ends the file ends its last line
  while (end > data_start) {
    // The step is even, so from keeps the same parity as data_start and never goes below it.
    const std::int64_t from = std::max(data_start, end - static_cast<std::int64_t>(k_block / 2 * 2));
    TW_TRY(block, read_span(file, from, end));
    for (std::int64_t i = end - unit; i >= from; i -= unit) {
      const auto* p = reinterpret_cast<const unsigned char*>(block.data() + (i - from));
      const bool feed = units == Units::bytes     ? p[0] == '\n'
                        : units == Units::utf16le ? p[0] == '\n' && p[1] == 0
                                                  : p[0] == 0 && p[1] == '\n';
      if (!feed) {
        skip_final = false;
        continue;
      }
      // Only a line feed at the very end of the data is skipped, since any other unit seen first
      // clears skip_final.
      if (skip_final) {
        skip_final = false;
        continue;
      }
      // The count-th line feed from the end closes the line before the tail. For "a\nb\nc\n" and
      // count 2, the feed at 5 is skipped, 3 counts first and 1 second, giving start 2 and the
      // tail "b\nc\n".
      if (++feeds == count) return i + unit;
    }
    end = from;
  }
  // Fewer line feeds than count means the whole data is the tail.
  return data_start;
}

}  // namespace

std::string decode_gbk(std::string_view bytes) {
  std::string out;
  iconv_t cd = ::iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return decode_utf8_lossy(bytes);
  std::string buffer(bytes.size() * 2 + 16, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = ::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), static_cast<std::size_t>(out_ptr - buffer.data()));
    // When the buffer fills, iconv reports E2BIG; the converted part is already appended, so the
    // loop continues with a fresh buffer. Only an invalid or incomplete sequence goes on to the
    // replacement step.
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    const std::string_view rest(in_ptr, in_left);
    std::size_t skip = 1;
    if (static_cast<unsigned char>(rest[0]) == 0x80) {
      out += "\xE2\x82\xAC";  // the web's GBK maps 0x80 to the euro sign
    } else {
      out += k_replacement;
      // An incomplete sequence can only sit at the end of the input, so all remaining bytes become
      // one replacement.
      skip = errno == EINVAL ? in_left : malformed_length(rest);
    }
    in_ptr += skip;
    in_left -= skip;
  }
  ::iconv_close(cd);
  return out;
}

std::string decode_fallback(std::string_view bytes, std::string_view file_start, bool at_file_start) {
  switch (units_of(file_start)) {
    case Units::utf16le:
    case Units::utf16be: {
      const bool le = units_of(file_start) == Units::utf16le;
      return decode_utf16(at_file_start ? bytes.substr(std::min<std::size_t>(2, bytes.size())) : bytes, le);
    }
    case Units::bytes:
      break;
  }
  // A UTF-8 mark selects lossy UTF-8, dropping the mark when the bytes begin the file. With no
  // mark, the bytes are read as GB18030.
  if (file_start.starts_with(k_utf8_bom)) {
    return decode_utf8_lossy(at_file_start ? bytes.substr(std::min(k_utf8_bom.size(), bytes.size())) : bytes);
  }
  return decode_gbk(bytes);
}

std::expected<std::vector<std::string>, std::string> read_last_lines(const std::string& path, std::size_t count) {
  auto opened = platform::real_file_system().open_readable(path);
  if (!opened) return std::unexpected(opened.error().text);
  platform::ReadableFile& file = **opened;
  std::vector<std::string> lines;
  // The file is opened before this check, so a missing file is an error even for count 0.
  if (count == 0) return lines;

  auto head = file.read_at(0, 3);
  if (!head) return std::unexpected(head.error().text);
  const std::string file_start = std::move(*head);
  const Units units = units_of(file_start);
  // UTF-16 data begins after its two-byte mark. A UTF-8 mark stays in the data and is kept when
  // the tail is valid UTF-8.
  const std::int64_t data_start = units == Units::bytes ? 0 : 2;
  const auto size = static_cast<std::int64_t>(file.size());
  if (size <= data_start) return lines;

  TW_TRY(start, tail_start(file, data_start, size, units, count));
  TW_TRY(bytes, read_span(file, start, size));
  std::string text;
  // Validity is judged on the tail as a whole: one invalid line sends every line of the tail
  // through the fallback. Invalid bytes before the tail have no effect.
  if (units == Units::bytes && is_valid_utf8(bytes)) {
    text = std::move(bytes);
  } else {
    // A UTF-16 tail is decoded from its own start, which lies after the mark.
    text = decode_fallback(bytes, file_start, start == 0);
  }
  for (const auto line : split_lines(text)) lines.emplace_back(line);
  // Bounds the result to count lines.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace tarnwick::gateway
