#pragma once
// Turning what the agent printed or stored into text for display: terminal
// escape sequences and carriage returns go, as do the block that describes a
// message's sender and bracketed time stamps in front of a line.
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::chat {

enum class CleanMode {
  // Every line trimmed; blank lines and bare fence lines dropped.
  plain,
  // The text of a reply, written as Markdown: blank lines, fence lines and
  // indentation stay (blank lines only between kept lines).
  markdown,
};

// Cleans a text line by line, keeping what it learnt from earlier lines (a
// sender block may span many), so that a text fed line by line comes out as
// the same text cleaned whole.
class LineCleaner {
 public:
  explicit LineCleaner(CleanMode mode) : m_mode(mode) {}

  // One line without its line feed; nothing when the line is dropped. Escape
  // sequences and carriage returns are removed first.
  std::optional<std::string> line(std::string_view raw);

 private:
  enum class Sender { none, skipping, in_object };
  CleanMode m_mode;
  Sender m_sender = Sender::none;
};

// Removes ESC sequences as `strip_escape_sequences` does, and every carriage
// return.
std::string strip_terminal_codes(std::string_view text);

// Cleans a reply that arrives in pieces (the gateway's deltas) as it comes:
// ESC sequences, carriage returns and the other control characters but line
// feed and tab, the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069) and the byte order mark (U+FEFF) go,
// also when a piece ends inside one (its start waits for the next piece).
class PieceCleaner {
 public:
  // What to hand on now of this piece.
  std::string feed(std::string_view piece);
  // At the end of the reply: what the held bytes give (an unfinished sequence gives nothing).
  std::string finish();

 private:
  std::string m_held;
};

// The whole text cleaned: kept lines joined with "\n", no line feed at the end;
// in markdown mode blank lines at either end are dropped too.
std::string clean_message_text(std::string_view text, CleanMode mode = CleanMode::plain);

}  // namespace tarnwick::chat
