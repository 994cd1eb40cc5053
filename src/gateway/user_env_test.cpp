#include "gateway/user_env.h"

#include <gtest/gtest.h>

namespace tarnwick::gateway {
namespace {

using Pairs = std::map<std::string, std::string>;

TEST(UserEnv, ReadsTheLinesOfTheEnvFile) {
  struct Case {
    std::string text;
    Pairs want;
  };
  const Case cases[] = {
      {"export KEY=\"value\"\n", {{"KEY", "value"}}},
      {"KEY=\"'v'\"", {{"KEY", "v"}}},
      {"KEY='\"v\"'", {{"KEY", "\"v\""}}},
      {"A=1\nA=2\n", {{"A", "2"}}},
      {"EXPORT A=1", {{"EXPORT A", "1"}}},
      {"# A=1\n\n   \nno equals sign\n", {}},
      {"  export  B = x=y  \r\n", {{"B", "x=y"}}},  // only the first "=" splits; blanks trimmed
      {"export\tC=1", {{"export\tC", "1"}}},       // the prefix is "export" and one blank exactly
      {"D=$HOME\\n", {{"D", "$HOME\\n"}}},          // nothing is expanded
      {"OK=1\nBAD=\xFF\n", {}},                     // not UTF-8: nothing at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_user_env(c.text), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::gateway
