/*
 * Exercises the env file's read and write functions against a scratch home. It covers which line a
 * write replaces, how a read picks and unquotes a value, and which inputs are refused with the
 * file left as it was. It also checks owner-only permissions, and that concurrent writers do not
 * lose each other's keys through the locked read-modify-write.
 */
#include "home/env_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/scratch.h"

namespace tarnwick::home {
namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

TEST(EnvFile, WritesReplaceTheFirstMatchingLineAndKeepTheRest) {
  ScratchHome home;
  const std::string path = (home.agent_home() / "env").string();
  struct Case {
    std::optional<std::string> before;  // none: no file
    std::string key, value, after;
  };
  // A write matches only the untrimmed line start, so an indented line is kept and a new line
  // appended; a read trims instead, as the next test shows.
  const Case cases[] = {
      {std::nullopt, "K", "1", "export K=\"1\""},
      {"A\r\nexport K=\"1\"\r\nB\r\n", "K", "2", "A\nexport K=\"2\"\nB"},
      {"  export K=\"1\"", "K", "2", "  export K=\"1\"\nexport K=\"2\""},  // indented line is not replaced
      {"export KEY=\"x\"", "K", "1", "export KEY=\"x\"\nexport K=\"1\""},
      {"export K=\"1\"\nexport K=\"3\"", "K", "2", "export K=\"2\"\nexport K=\"3\""},
      {"# comment\n\nexport K=1", "K", "a\"b", "# comment\n\nexport K=\"a\"b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.value_or("<missing>"));
    // Removing the agent home each round lets the missing-file case create both the folder and the
    // file.
    std::filesystem::remove_all(home.agent_home());
    if (c.before) write_text(path, *c.before);
    ASSERT_TRUE(write_env_value(path, c.key, c.value).has_value());
    EXPECT_EQ(read_text(path), c.after);
  }
}

TEST(EnvFile, ReadsTheFirstTrimmedMatchAndStripsQuotes) {
  ScratchHome home;
  const std::string path = (home.agent_home() / "env").string();
  struct Case {
    std::string text, key;
    std::optional<std::string> want;
  };
  // The first case shows a read trims, so the indented line wins over the later one. "export
  // K=export K=..." shows the prefix is peeled off repeatedly.
  const Case cases[] = {
      {"  export K=\"1\"\nexport K=\"2\"", "K", "1"},
      {"export K=\"a\"b\"", "K", "a\"b"},
      {"export K=\"ends'\"", "K", "ends"},
      {"export K=", "K", ""},
      {"export K=export K=\"twice\"", "K", "twice"},
      {"export K= \"spaced\"", "K", " \"spaced"},
      {"export K=plain", "K", "plain"},
      {"export KEY=\"x\"", "K", std::nullopt},
      {"export k=\"x\"", "K", std::nullopt},
      {"export K=\"\xFF\"", "K", std::nullopt},  // not UTF-8: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(path, c.text);
    EXPECT_EQ(read_env_value(path, c.key), c.want);
  }
  // A missing file reads as no value rather than as an error.
  EXPECT_EQ(read_env_value((home.path() / "missing").string(), "K"), std::nullopt);
}

TEST(EnvFile, RefusesLineBreaksAndUnreadableFilesWithoutTouchingThem) {
  ScratchHome home;
  const std::string path = (home.agent_home() / "env").string();
  write_text(path, "A=1\nexport K=\"1\"");
  struct Case {
    std::string key, value, error;
  };
  const Case cases[] = {
      {"K", "x\ny", "环境变量的键和值不能包含换行符"},
      {"K\r", "x", "环境变量的键和值不能包含换行符"},
      {"K", std::string("u\0id", 4), "环境变量的键和值不能包含空字符 (U+0000)"},
      {std::string("K\0", 2), "x", "环境变量的键和值不能包含空字符 (U+0000)"},
  };
  for (const auto& c : cases) {
    const auto r = write_env_value(path, c.key, c.value);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    // Each refused write must leave the original bytes in place.
    EXPECT_EQ(read_text(path), "A=1\nexport K=\"1\"");
  }
  // The edit's read step refuses the non-UTF-8 file, so K keeps "1".
  write_text(path, "A=\xFF\nexport K=\"1\"");
  EXPECT_FALSE(write_env_value(path, "K", "2").has_value());
  EXPECT_EQ(read_text(path), "A=\xFF\nexport K=\"1\"");
}

TEST(EnvFile, NewFileAndAgentHomeAreOwnerOnly) {
  ScratchHome home;
  const std::string path = (home.agent_home() / "env").string();
  ASSERT_TRUE(write_env_value(path, "API_KEY", "secret").has_value());
  using std::filesystem::perms;
  // 0600 for the file and 0700 for the agent home the write created.
  EXPECT_EQ(std::filesystem::status(path).permissions(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(std::filesystem::status(home.agent_home()).permissions(), perms::owner_all);
}

TEST(EnvFile, ConcurrentWritersLoseNoChange) {
  ScratchHome home;
  const std::string path = (home.agent_home() / "env").string();
  std::vector<std::thread> writers;
  // Eight threads each write ten distinct keys, K0 to K79, with value i; a lost update from
  // overlapping read-modify-writes would drop a key.
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(write_env_value(path, "K" + std::to_string(t * 10 + i), std::to_string(i)).has_value());
      }
    });
  }
  for (auto& w : writers) w.join();
  // Key k was written by thread k/10 in round k%10, so its value is k%10; for example K37 holds
  // "7".
  for (int k = 0; k < 80; ++k) EXPECT_EQ(read_env_value(path, "K" + std::to_string(k)), std::to_string(k % 10)) << k;
}

}  // namespace
}  // namespace tarnwick::home
