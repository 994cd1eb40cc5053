/*
 * Reads the text that three Windows tools print, as pure functions over strings: the listener pid
 * from a netstat line, memory in MiB from tasklist CSV and a process's age in seconds from wmic
 * CSV. The local helpers parse strictly: parse_decimal and parse_double accept only a number that
 * fills the whole field, and csv_fields splits one record. wmic_seconds turns a 14-character stamp
 * into seconds through days_from_civil, the same way now is counted, so the two can be subtracted.
 * Malformed input gives an empty optional, never a partial value.
 */
#include "platform/windows_tools.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "util/text.h"
#include "util/utc_time.h"

namespace tarnwick::platform::windows {
namespace {

// An optional "+" (or "-" when `signed_ok`), then decimal digits only, no overflow.
template <typename T>
std::optional<T> parse_decimal(std::string_view text, bool signed_ok = false) {
  bool negative = false;
  // A '-' is taken off only when signed_ok is set. Otherwise it stays and makes from_chars fail
  // for an unsigned type.
  if (!text.empty() && (text.front() == '+' || (signed_ok && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow and leftover characters both fail. 4294967296 fails for a 32-bit type, and so does
  // "12x".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? static_cast<T>(-value) : value;
}

std::optional<double> parse_double(std::string_view text) {
  // from_chars takes no "+"; one is allowed before the digits, not before a "-".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // "+-5" is rejected, because stripping the plus would otherwise let the minus through to
    // from_chars.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void erase_all(std::string& s, std::string_view what) {
  // The search resumes at pos, because erasing shifts the rest left. Erasing "," from "123,456"
  // gives "123456".
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

// One CSV record: commas separate fields; a field in double quotes is taken
// whole (commas included, "" standing for one quote).
std::vector<std::string> csv_fields(std::string_view line) {
  // The record starts with one empty field, so an empty line gives one empty field and each comma
  // outside quotes adds another.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, a doubled quote adds one quote and skips its second half.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        // A closing quote only ends quoting, and later characters join the same field.
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<std::int64_t> wmic_seconds(std::string_view field) {
  // A stamp needs at least 14 characters, so "2025010109300" with 13 fails. Anything after the
  // 14th, such as the fraction and offset, is ignored.
  if (field.size() < 14) return std::nullopt;
  for (std::size_t i = 0; i < 14; ++i) {
    // A non-ASCII byte rejects the stamp, so each fixed offset below falls on a single-byte
    // character.
    if (static_cast<unsigned char>(field[i]) >= 0x80) return std::nullopt;
  }
  // "20250101093000" splits into year 2025, month 1, day 1, 09:30:00.
  const auto year = parse_decimal<std::int32_t>(field.substr(0, 4), true);
  const auto month = parse_decimal<unsigned>(field.substr(4, 2));
  const auto day = parse_decimal<unsigned>(field.substr(6, 2));
  const auto hour = parse_decimal<unsigned>(field.substr(8, 2));
  const auto minute = parse_decimal<unsigned>(field.substr(10, 2));
  const auto second = parse_decimal<unsigned>(field.substr(12, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The day is checked against the month's length from days_in_month, so 30 February fails while a
  // leap-year 29 February passes.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  // The offset after the fraction, such as +480, is never applied, so the result stays local
  // wall-clock seconds like now_seconds.
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::optional<std::uint32_t> parse_netstat_pid(std::string_view line, std::uint16_t port) {
  // This is a plain substring test, so port 18789 also matches ":187890".
  if (line.find(fmt::format(":{}", port)) == std::string_view::npos) return std::nullopt;
  // The match is case-sensitive, so "listening" does not count.
  if (line.find("LISTENING") == std::string_view::npos) return std::nullopt;
  // Splitting on Unicode white space also cuts at a no-break space and drops a trailing carriage
  // return.
  const auto tokens = split_unicode_white_space(line);
  if (tokens.empty()) return std::nullopt;
  // The last token must be a whole decimal that fits in 32 bits. A truncated line ends in
  // "LISTENING" and fails.
  return parse_decimal<std::uint32_t>(tokens.back());
}

std::optional<double> tasklist_memory_mb(std::string_view output) {
  // Blank lines are skipped, and the first non-empty line decides the result either way.
  for (auto line : split_lines(output)) {
    if (trim_unicode(line).empty()) continue;
    const auto fields = csv_fields(line);
    // A line such as tasklist's "INFO:" notice has only one field.
    if (fields.size() < 5) return std::nullopt;
    std::string memory = fields[4];
    // Removing the quotes, the " K" unit and both kinds of thousands separator, comma and no-break
    // space, leaves "123,456 K" as 123456.
    erase_all(memory, "\"");
    erase_all(memory, " K");
    erase_all(memory, ",");
    erase_all(memory, "\xC2\xA0");
    const auto kib = parse_double(trim_unicode(memory));
    if (!kib) return std::nullopt;
    // 123456 KiB / 1024 = 120.5625 MiB.
    return *kib / 1024.0;
  }
  return std::nullopt;
}

std::optional<std::int64_t> wmic_age_seconds(std::string_view output, const LocalDateTime& now) {
  const auto lines = split_lines(output);
  std::optional<std::int64_t> age;
  // now is counted on the same scale as wmic_seconds, and its nanos are handled only below.
  const std::int64_t now_seconds =
      days_from_civil(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    const auto next = line.find(',', comma + 1);
    // The second field lies between the first and second comma, or runs to the end when there is
    // no second comma.
    const auto field = trim_unicode(line.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1));
    const auto created = wmic_seconds(field);
    if (!created) continue;
    // Whole seconds toward zero: the fraction of `now` only counts when the
    // difference is negative.
    std::int64_t diff = now_seconds - *created;
    // With now at 10:00:00.9 and creation at 10:00:01, diff is -1 and becomes 0, the true gap of
    // -0.1 s cut toward zero. Creation at 10:00:02 gives -1.
    if (diff < 0 && now.nanos != 0) diff += 1;
    // Each valid line overwrites age, so the last valid line wins.
    age = diff;
  }
  return age;
}

}  // namespace tarnwick::platform::windows
