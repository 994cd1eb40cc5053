// What a log filter's regular expression costs one message: the patterns a
// user types and ones that backtrack over the whole message, on messages of a
// usual log line's length up to a command argument of 20,000 characters. Each
// search stops at its step budget, so the worst stays at a few milliseconds.
#include <cstdio>
#include <string>
#include <vector>

#include "stats.h"
#include "util/message_pattern.h"

namespace {

using tarnwick::MessagePattern;
using tarnwick::bench::median;
using tarnwick::bench::percentile;
using tarnwick::bench::timed_ms;

const char* outcome_name(MessagePattern::Outcome o) {
  switch (o) {
    case MessagePattern::Outcome::found:
      return "found";
    case MessagePattern::Outcome::absent:
      return "absent";
    case MessagePattern::Outcome::too_costly:
      return "too costly";
  }
  return "?";
}

}  // namespace

int main() {
  const char* patterns[] = {"启动|stop", "\\d+ ms$", "(a|b)*$", "^(x+x+)+y$", "[ab]*+[cd]", "(.*a){12}"};
  struct Message {
    const char* name;
    std::string text;
  };
  const std::string prefix = "[任务] 执行: openclaw cron add --message \"";
  const std::vector<Message> messages = {
      {"line of 100 bytes", prefix + std::string(100 - prefix.size() - 2, 'a') + "\"}"},
      {"line of 1,000 bytes", prefix + std::string(1000 - prefix.size() - 2, 'a') + "\"}"},
      {"argument of 20,000", prefix + std::string(20000, 'a') + "\"}"},
  };
  std::printf("%-14s %-20s %6s %12s %12s %11s %10s\n", "pattern", "message", "runs", "median (ms)", "p90 (ms)",
              "outcome", "budget");
  for (const char* source : patterns) {
    const auto pattern = MessagePattern::compile(source);
    if (!pattern) {
      std::printf("%s: %s\n", source, pattern.error().c_str());
      return 1;
    }
    for (const auto& m : messages) {
      const auto outcome = pattern->search(m.text);
      const auto runs = timed_ms(20, [&] { (void)pattern->search(m.text); });
      std::printf("%-14s %-20s %6zu %12.3f %12.3f %11s %10zu\n", source, m.name, runs.size(), median(runs),
                  percentile(runs, 0.9), outcome_name(outcome), MessagePattern::step_budget(m.text.size()));
    }
  }
  return 0;
}
