/*
 * Checks clean_agent_output and judge_agent_answer together on typical agent outputs. The cases
 * include warning-only, empty, blank and error-looking text.
 */
#include "gateway/diagnostics.h"

#include <gtest/gtest.h>

namespace tarnwick::gateway {
namespace {

TEST(AiAnswer, WarningsAreDroppedAndAnAnswerOfNothingElseIsAFailure) {
  struct Case {
    std::string output;
    bool success;
    std::optional<std::string> response;
  };
  const Case cases[] = {
      {"(node:1) ExperimentalWarning: SQLite\nOK\n", true, "OK"},
      {"(node:1) ExperimentalWarning: SQLite\n", false, std::nullopt},
      {"", false, std::nullopt},
      {"  \n", false, std::nullopt},
      {"HTTP 403 forbidden", false, std::nullopt},
      {"Terror in the night", false, std::nullopt},
      {"好的，OK", true, "好的，OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // The latency value is arbitrary here. Only the verdict, the response and whether an error is
    // set are compared.
    const auto r = judge_agent_answer(clean_agent_output(c.output), 5);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.response, c.response);
    // An error is expected exactly when the case is not a success, so every failure must carry
    // error text.
    EXPECT_EQ(r.error.has_value(), !c.success);
  }
}

}  // namespace
}  // namespace tarnwick::gateway
