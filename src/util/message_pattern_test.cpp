#include "util/message_pattern.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

std::string repeated(std::string_view piece, int times) {
  std::string t;
  for (int i = 0; i < times; ++i) t += piece;
  return t;
}

TEST(MessagePattern, EverySearchEndsWithinItsStepBudget) {
  using O = MessagePattern::Outcome;
  const std::string many_ab = repeated("ab", 100000);
  const std::string long_argument = "[任务] 参数: \"" + std::string(20000, 'a') + "\"}";
  struct Case {
    const char* pattern;
    std::string text;
    O want;
  };
  const Case cases[] = {
      // Backtracking over the rest of the message from every starting point:
      // the square of its length, stopped at the budget.
      {"(a|b)*$", long_argument, O::too_costly},
      {"(a|b)*$", "[任务] 参数: \"" + std::string(100, 'a') + "\"}", O::found},  // a short line still matches
      {"^(x+x+)+y$", std::string(5000, 'x'), O::too_costly},
      // A possessive repeat runs over the message without a step of its own
      // between two items: the characters it passes are counted too.
      {"[ab]*+[cd]", many_ab.substr(0, 20000), O::too_costly},
      // Reading a long message once through stays within the budget.
      {"(a|b)+c", many_ab + "c", O::found},
      {"(a|b)+c", many_ab, O::absent},
      {"启.动", "[服务] " + many_ab + " 启 动", O::found},
      {"b$", "\xFF" + many_ab, O::found},
      {"stop|start", "[服务] 启动服务...", O::absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + std::to_string(c.text.size()) + " bytes");
    auto p = MessagePattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->search(c.text), c.want);
  }
}

}  // namespace
}  // namespace tarnwick
