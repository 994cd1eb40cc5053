/*
 * Finds version numbers in program output and orders them. version_statement returns the first
 * trimmed line shaped like an optional name, a dotted version and an optional parenthesized build.
 * parse_version takes the first word holding a dot and a digit and reads its dot-separated
 * numbers. It also reads an optional pre-release after "-", cutting build data after "+".
 * compare_versions compares the numbers, padding the shorter list with zeros, and then the
 * pre-release identifiers; is_older combines the two. parse_semver is a separate strict reader for
 * exactly major.minor.patch.
 */
#include "util/version_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "util/text.h"

namespace tarnwick {
namespace {

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// The word the version is read from.
std::string_view version_word(std::string_view text) {
  for (const auto word : split_unicode_white_space(text)) {
    if (word.find('.') != std::string_view::npos && std::any_of(word.begin(), word.end(), is_digit)) return word;
  }
  return trim_unicode(text);
}

// Reads the leading run of digits of `rest` as a number and moves past it;
// nothing when there is no digit or the number does not fit.
bool next_version_component(std::string_view& rest, std::uint32_t& out) {
  std::size_t n = 0;
  std::uint64_t value = 0;
  while (n < rest.size() && is_digit(rest[n])) {
    value = value * 10 + static_cast<std::uint64_t>(rest[n] - '0');
    // Checked after each digit, so the value stays below 2^32 before the next multiply and the
    // 64-bit sum cannot overflow. "4294967296" gives false, which ends parse_version's loop with
    // the numbers read so far.
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    ++n;
  }
  if (n == 0) return false;
  out = static_cast<std::uint32_t>(value);
  rest.remove_prefix(n);
  return true;
}

// Empty pieces are kept: "a..b" gives "a", "", "b", and "" gives one empty piece.
std::vector<std::string> split_dots(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    out.emplace_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Digit strings of any length compared as numbers.
int compare_numeric(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Leading zeros are stripped, keeping one digit, so the longer string is the larger number:
  // "007" against "10" compares "7" with "10" and gives -1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_prerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A version with no pre-release ranks above one with a pre-release.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool na = all_digits(a[i]);
    const bool nb = all_digits(b[i]);
    int c = 0;
    if (na && nb) {
      c = compare_numeric(a[i], b[i]);
    } else if (na != nb) {
      c = na ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else {
      c = a[i].compare(b[i]) < 0 ? -1 : (a[i] == b[i] ? 0 : 1);
    }
    if (c != 0) return c;
  }
  // When every shared identifier is equal, the shorter list ranks lower: "alpha" comes before
  // "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

namespace {

bool is_name_word(std::string_view w) {
  return !w.empty() && w.size() <= 32 &&
         std::all_of(w.begin(), w.end(), [](char c) { return is_ascii_letter(c) || c == '-' || c == '_'; });
}

// Accepts an optional "v" or "V", then at least two dot-separated parts of 1 to 9 digits. A "-"
// must be followed by a non-empty run of letters, digits and dots: "v1.2.3-rc.1" passes, while "1"
// and "1.2-" fail.
bool is_version_word(std::string_view w) {
  if (w.starts_with('v') || w.starts_with('V')) w.remove_prefix(1);
  std::string_view numbers = w.substr(0, w.find('-'));
  const std::string_view pre = numbers.size() < w.size() ? w.substr(numbers.size() + 1) : std::string_view{};
  if (numbers.size() < w.size() && (pre.empty() || !std::all_of(pre.begin(), pre.end(), [](char c) {
                                      return is_ascii_alphanumeric(c) || c == '.';
                                    }))) {
    return false;
  }
  const auto parts = split(numbers, '.');
  if (parts.size() < 2) return false;
  return std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
    return !p.empty() && p.size() <= 9 && std::all_of(p.begin(), p.end(), is_digit);
  });
}

bool is_build_word(std::string_view w) {
  return w.size() > 2 && w.front() == '(' && w.back() == ')' && std::all_of(w.begin() + 1, w.end() - 1, [](char c) {
           return is_ascii_alphanumeric(c) || c == '.' || c == '-';
         });
}

// The whole line must match: "git 2.43.0" states a version, but "git version 2.43.0" does not,
// because "version" is not a version word.
bool states_version(std::string_view line) {
  const auto words = split_unicode_white_space(line);
  std::size_t at = 0;
  if (at < words.size() && is_name_word(words[at])) ++at;
  if (at >= words.size() || !is_version_word(words[at])) return false;
  ++at;
  if (at < words.size() && is_build_word(words[at])) ++at;
  return at == words.size();
}

}  // namespace

std::optional<std::string> version_statement(std::string_view output) {
  for (const auto raw : split_lines(output)) {
    const auto line = trim_unicode(raw);
    // The returned line is the trimmed one; the length limit applies after trimming.
    if (line.size() <= 200 && states_version(line)) return std::string(line);
  }
  return std::nullopt;
}

Version parse_version(std::string_view text) {
  std::string_view rest = trim_unicode(version_word(text));
  const auto first_digit = std::find_if(rest.begin(), rest.end(), is_digit);
  // With no digit at all, `rest` becomes empty and the result has no numbers.
  rest.remove_prefix(static_cast<std::size_t>(first_digit - rest.begin()));
  Version v;
  std::uint32_t number = 0;
  while (next_version_component(rest, number)) {
    v.numbers.push_back(number);
    // A dot continues only before a digit, so "1.2." stops after 2. Example: "1.2.3-rc.1+build"
    // gives 1, 2, 3 and the pre-release "rc", "1".
    if (rest.starts_with('.') && rest.size() > 1 && is_digit(rest[1])) {
      rest.remove_prefix(1);
      continue;
    }
    if (rest.starts_with('-') && rest.size() > 1) {
      std::string_view pre = rest.substr(1);
      pre = pre.substr(0, pre.find('+'));
      v.prerelease = split_dots(pre);
    }
    break;
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  // Missing parts count as 0, so "1.2" equals "1.2.0".
  const std::size_t n = std::max(a.numbers.size(), b.numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < a.numbers.size() ? a.numbers[i] : 0;
    const std::uint32_t y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return compare_prerelease(a.prerelease, b.prerelease);
}

// Both texts are read leniently; two texts without digits parse equal, so neither is older.
bool is_older(std::string_view current, std::string_view latest) {
  return compare_versions(parse_version(current), parse_version(latest)) < 0;
}

namespace {

// A decimal number without sign or leading zero that fits 64 bits.
bool parse_semver_number(std::string_view part, std::uint64_t& out) {
  // Rejects empty parts and leading zeros such as "01". from_chars fails on a non-digit first byte
  // or a value past 64 bits, and the end check rejects trailing bytes.
  if (part.empty() || (part.size() > 1 && part.front() == '0')) {
    return false;
  }
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc() && end == part.data() + part.size();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::string_view rest = text;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos) || !parse_semver_number(rest.substr(0, dot), *parts[i])) {
      return std::unexpected(fmt::format("version {:?} is not of the form major.minor.patch", text));
    }
    rest = last ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

}  // namespace tarnwick
