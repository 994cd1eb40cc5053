/*
 * Checks the env file parser and the gateway start spec built from the same file. Parsing turns
 * text into a key-to-value map: quotes are stripped, a later duplicate wins, and text that is not
 * UTF-8 yields an empty map. The start spec then carries only the pairs a child process
 * environment can hold, plus the token it was given.
 */
#include "gateway/user_env.h"

#include <gtest/gtest.h>

#include "gateway/service_start.h"
#include "support/scratch.h"

namespace tarnwick::gateway {
namespace {

using Pairs = std::map<std::string, std::string>;

TEST(UserEnv, ReadsTheLinesOfTheEnvFile) {
  struct Case {
    std::string text;
    Pairs want;
  };
  // Each case pairs raw file text with the expected map; for example "A=1\nA=2\n" yields A=2
  // because the second line overwrites the first.
  const Case cases[] = {
      {"export KEY=\"value\"\n", {{"KEY", "value"}}},
      {"KEY=\"'v'\"", {{"KEY", "v"}}},
      {"KEY='\"v\"'", {{"KEY", "\"v\""}}},
      {"A=1\nA=2\n", {{"A", "2"}}},
      {"EXPORT A=1", {{"EXPORT A", "1"}}},
      {"# A=1\n\n   \nno equals sign\n", {}},
      {"  export  B = x=y  \r\n", {{"B", "x=y"}}},  // only the first "=" splits; blanks trimmed
      {"export\tC=1", {{"export\tC", "1"}}},        // the prefix is "export" and one blank exactly
      {"D=$HOME\\n", {{"D", "$HOME\\n"}}},          // nothing is expanded
      {"OK=1\nBAD=\xFF\n", {}},                     // not UTF-8: nothing at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_user_env(c.text), c.want);
  }
}

TEST(UserEnv, AStartSkipsOnlyThePairsNoChildCanReceive) {
  testing::ScratchHome home;
  using namespace std::string_literals;
  testing::write_text(home.agent_home() / "env",
                      "export A=\"1\"\nexport B=\"u\0id\"\nexport \0K=\"2\"\n=3\nexport C=\"4\"\n"s);
  const auto spec = gateway_spawn_spec("openclaw", "t");
  std::map<std::string, std::string> env;
  // A change without a value is stored as an empty string, so count() checks presence whatever the
  // value is.
  for (const auto& change : spec.env) env[change.name] = change.value.value_or("");
  EXPECT_EQ(env.count("A"), 1U);
  EXPECT_EQ(env.count("C"), 1U);
  EXPECT_EQ(env.count("B"), 0U);
  EXPECT_EQ(env.count(""), 0U);
  for (const auto& [key, value] : env) {
    EXPECT_EQ(key.find('\0'), std::string::npos);
    EXPECT_EQ(value.find('\0'), std::string::npos);
  }
  EXPECT_EQ(env["OPENCLAW_GATEWAY_TOKEN"], "t");
}

}  // namespace
}  // namespace tarnwick::gateway
