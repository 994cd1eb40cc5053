#pragma once
// A regular expression searched for in log messages. The matcher keeps its
// backtracking on the heap, and one search may take only so many steps (each
// pattern item tried, each character stepped over), a number that grows with
// the message's length: no message, however long, and no pattern, however
// it backtracks, can exhaust a thread's stack or hold a thread for long.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace tarnwick {

class MessagePattern {
 public:
  enum class Outcome { found, absent, too_costly };

  // Perl-style syntax, Unicode-aware; the error tells what and where.
  static std::expected<MessagePattern, std::string> compile(std::string_view pattern);

  // The steps one search of a text of `size` bytes may take.
  static std::size_t step_budget(std::size_t size);

  // Whether the pattern matches somewhere in `text` (which need not be valid
  // UTF-8), or the search ran out of steps first.
  Outcome search(std::string_view text) const;

  // A search that runs out of steps counts as no match.
  bool found_in(std::string_view text) const { return search(text) == Outcome::found; }

 private:
  std::shared_ptr<pcre2_real_code_8> m_code;
};

}  // namespace tarnwick
