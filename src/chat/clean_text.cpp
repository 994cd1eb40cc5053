#include "chat/clean_text.h"

#include <vector>

#include "util/escape_codes.h"
#include "util/text.h"

namespace tarnwick::chat {
namespace {

constexpr std::string_view k_sender_marker = "Sender (untrusted metadata):";
constexpr std::string_view k_fence = "```";

bool is_bare_fence(std::string_view t) { return t == k_fence || t == "```json"; }

}  // namespace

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
