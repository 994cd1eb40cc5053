#pragma once
// A regular expression searched for in log messages. The matcher keeps its
// backtracking on the heap under fixed limits, so that no message, however long,
// can exhaust a thread's stack or hold a thread for long.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace tarnwick {

class MessagePattern {
 public:
  // Perl-style syntax, Unicode-aware; the error tells what and where.
  static std::expected<MessagePattern, std::string> compile(std::string_view pattern);

  // Whether the pattern matches somewhere in `text` (which need not be valid
  // UTF-8). A search that reaches the matcher's limits counts as no match.
  bool found_in(std::string_view text) const;

 private:
  std::shared_ptr<pcre2_real_code_8> m_code;
};

}  // namespace tarnwick
