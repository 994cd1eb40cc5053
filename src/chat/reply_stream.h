#pragma once
// The agent's standard output turned into the pieces of a reply: whole lines
// only (an unfinished line waits for its end, so no character and no word is
// split between two pieces), each cleaned, the agent's log and gateway chatter
// dropped, every kept line with its line feed.
#include <string>
#include <string_view>

#include "chat/clean_text.h"

namespace tarnwick::chat {

// Whether a cleaned, trimmed output line is the agent's own chatter: empty, one
// of the known log markers, a bracketed level tag, or a dated INFO log line.
bool is_noise_line(std::string_view t);

class ReplyStream {
 public:
  // Bytes as read; answers the text to hand on now (possibly empty).
  std::string feed(std::string_view bytes);
  // At the end of the output: what the unfinished last line gives.
  std::string finish();

 private:
  std::string take_line(std::string_view bytes);

  std::string m_partial;  // bytes after the last line feed
  LineCleaner m_cleaner{CleanMode::markdown};
  bool m_started = false;         // a line of text has been handed on
  std::size_t m_blank_lines = 0;  // blank lines held until text follows
};

}  // namespace tarnwick::chat
