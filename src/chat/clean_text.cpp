#include "chat/clean_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "util/escape_codes.h"
#include "util/text.h"

namespace tarnwick::chat {
namespace {

constexpr std::string_view k_sender_marker = "Sender (untrusted metadata):";
constexpr std::string_view k_fence = "```";

bool is_bare_fence(std::string_view t) { return t == k_fence || t == "```json"; }

bool digits_at(std::string_view t, std::size_t at, std::size_t count) {
  if (t.size() < at + count) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(t[i])) return false;
  }
  return true;
}

bool is_zone_char(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == ':' || c == '/' || c == '_';
}

// The length of the stamp that the gateway puts in front of a message it hands
// the agent, "[Wed 2026-12-16 19:47 UTC]": the weekday and the time in the
// user's zone, then the zone as the gateway names it (UTC, EST, GMT+8,
// GMT+5:30), or no zone at all; zero when `t` does not begin with one.
std::size_t time_stamp_length(std::string_view t) {
  static constexpr std::string_view k_days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  if (t.size() < 22 || t[0] != '[') return 0;
  if (std::find(std::begin(k_days), std::end(k_days), t.substr(1, 3)) == std::end(k_days)) return 0;
  // " YYYY-MM-DD HH:MM" from offset 4
  if (t[4] != ' ' || !digits_at(t, 5, 4) || t[9] != '-' || !digits_at(t, 10, 2) || t[12] != '-' ||
      !digits_at(t, 13, 2) || t[15] != ' ' || !digits_at(t, 16, 2) || t[18] != ':' || !digits_at(t, 19, 2)) {
    return 0;
  }
  std::size_t at = 21;
  if (t[at] == ' ') {
    const std::size_t zone = ++at;
    while (at < t.size() && is_zone_char(t[at])) ++at;
    if (at == zone) return 0;
  }
  return at < t.size() && t[at] == ']' ? at + 1 : 0;
}

// The longest unfinished ESC sequence held for the next piece; a longer one
// goes as a whole.
constexpr std::size_t k_held_limit = 64;

// The length of the UTF-8 sequence a lead byte starts (1 for anything else).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// U+202A..U+202E, U+2066..U+2069 and U+FEFF, as UTF-8.
bool is_format_control(std::string_view s) {
  if (s.size() != 3) return false;
  const auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]),
             b2 = static_cast<unsigned char>(s[2]);
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return true;
  if (b0 != 0xE2) return false;
  return (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

}  // namespace

std::string PieceCleaner::feed(std::string_view piece) {
  std::string text = std::move(m_held);
  m_held.clear();
  text.append(piece);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto hold = [&](std::size_t from) {
    if (text.size() - from <= k_held_limit) m_held = text.substr(from);
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\x1b') {
      const EscapeSequence sequence = escape_sequence_at(text, i);
      if (!sequence.finished) {
        hold(i);
        return out;
      }
      i += sequence.length;  // a lone ESC goes; the character after it stays
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
      ++i;
      continue;
    }
    const std::size_t len = sequence_length(byte);
    if (i + len > text.size()) {
      hold(i);
      return out;
    }
    const std::string_view character(text.data() + i, len);
    if (!is_format_control(character)) out.append(character);
    i += len;
  }
  return out;
}

std::string PieceCleaner::finish() {
  m_held.clear();
  return {};
}

std::string strip_terminal_codes(std::string_view text) {
  std::string out = strip_escape_sequences(text);
  std::erase(out, '\r');
  return out;
}

std::optional<std::string> LineCleaner::line(std::string_view raw) {
  const std::string stripped = strip_terminal_codes(raw);
  const std::string_view t = trim_unicode(stripped);
  if (t.find(k_sender_marker) != std::string_view::npos) {
    m_sender = Sender::skipping;
    return std::nullopt;
  }
  if (m_sender == Sender::skipping) {
    // The block ends at its opening fence; a block without one ends at the
    // first blank line, so that the message after it is not lost.
    if (t.find(k_fence) != std::string_view::npos) {
      m_sender = Sender::in_object;
    } else if (t.empty()) {
      m_sender = Sender::none;
    }
    return std::nullopt;
  }
  if (m_mode == CleanMode::plain && is_bare_fence(t)) {
    m_sender = Sender::none;
    return std::nullopt;
  }
  if (m_sender == Sender::in_object && (t == k_fence || t.empty())) {
    // The fence that closes the sender's object (Markdown keeps every other).
    m_sender = Sender::none;
    if (t == k_fence) return std::nullopt;
  }
  if (t.empty()) {
    if (m_mode == CleanMode::plain) return std::nullopt;
    return std::string();
  }
  if (const std::size_t stamp = time_stamp_length(t)) {
    const std::string_view rest = trim_unicode(t.substr(stamp));
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
  }
  if (t.front() == '[' && t.find("GMT") != std::string_view::npos) {
    if (const auto close = t.find(']'); close != std::string_view::npos) {
      const std::string_view rest = trim_unicode(t.substr(close + 1));
      if (rest.empty()) return std::nullopt;
      return std::string(rest);
    }
  }
  if (m_mode == CleanMode::plain) return std::string(t);
  return stripped;
}

std::string clean_message_text(std::string_view text, CleanMode mode) {
  const std::string stripped = strip_terminal_codes(text);
  LineCleaner cleaner(mode);
  std::vector<std::string> kept;
  for (const auto raw : split_lines(stripped)) {
    if (auto l = cleaner.line(raw)) {
      if (l->empty() && kept.empty()) continue;  // no blank lines in front
      kept.push_back(std::move(*l));
    }
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  return join(kept, "\n");
}

}  // namespace tarnwick::chat
