/*
 * Exercises the log commands through the dispatcher against a scratch home, and also calls
 * parse_log_entry, is_rfc3339 and local_time_rfc3339 directly. The fixture's path helpers name the
 * four files the commands read and clear, so each test can write them one by one. The tests check
 * merging, secret masking, the checks on the lines argument, clearing and its stop at the first
 * failure, and the newest-first order of records.
 */
#include "gateway/gateway_logs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::gateway {

using dispatch::CommandReply;

namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

class GatewayLogs : public ::testing::Test {
 protected:
  std::filesystem::path gateway_log() const { return m_home.agent_home() / "logs/gateway.log"; }
  std::filesystem::path gateway_err_log() const { return m_home.agent_home() / "logs/gateway.err.log"; }
  std::filesystem::path stderr_log() const { return m_home.agent_home() / "stderr.log"; }
  std::filesystem::path stdout_log() const { return m_home.agent_home() / "stdout.log"; }

  ScratchHome m_home;
  testing::AppDispatcher m_invoke;
};

TEST_F(GatewayLogs, MergesTheLastLinesOfAllFourFiles) {
  // Before any file exists, both commands answer an empty array rather than an error.
  EXPECT_EQ(m_invoke("get_logs"), CommandReply(Json::array()));
  EXPECT_EQ(m_invoke("get_recent_logs"), CommandReply(Json::array()));

  // The two blank lines at the end trim to nothing and are dropped. "  same line " trims to match
  // the line in stdout.log.
  write_text(gateway_log(), "b\n  same line \n\n   \n");
  write_text(gateway_err_log(), "c\n");
  // These bytes are not valid UTF-8, so they go through the GBK fallback; the expectation below
  // shows the decoded text.
  write_text(stderr_log(), "\xC4\xE3\xBA\xC3\n");  // GBK
  write_text(stdout_log(), "a\nsame line\n");
  // Byte order puts the ASCII lines first and the multibyte line last, and the duplicate appears
  // once.
  EXPECT_EQ(m_invoke("get_logs"), CommandReply(Json({"a", "b", "c", "same line", "你好"})));
  EXPECT_EQ(m_invoke("get_logs", {{"lines", 2}}), CommandReply(Json({"same line", "你好"})));
  EXPECT_EQ(m_invoke("get_logs", {{"lines", nullptr}}), m_invoke("get_logs"));
  // Zero lines reads nothing. In the one-line case after it, gateway.log's last line is blank and
  // trims away. That leaves "c", "same line" and the decoded line, of which the decoded line sorts
  // last.
  EXPECT_EQ(m_invoke("get_logs", {{"lines", 0}}), CommandReply(Json::array()));
  // Each file gives its own last N lines before the merge.
  EXPECT_EQ(m_invoke("get_logs", {{"lines", 1}}), CommandReply(Json({"你好"})));
}

// A plugin's error dump carries the credentials it sent; the log view shows
// none of them, in either view.
TEST_F(GatewayLogs, ShowNoSecretThatALineCarries) {
  // Only the secret values are replaced; the rest of each line, other fields included, is kept as
  // written.
  write_text(
      gateway_err_log(),
      "2026-03-14T10:00:00.000Z error [feishu] token request failed: {\"code\":10014,\"msg\":\"app secret invalid\","
      "\"app_id\":\"cli_a1b2\",\"app_secret\":\"Fs3cr3tV4lueXyz\"}\n"
      "2026-03-14T10:00:01.000Z info [telegram] POST https://api.telegram.org/"
      "bot123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw/getMe\n");
  write_text(gateway_log(), "2026-03-14T10:00:02.000Z info [gateway] listening on ws://127.0.0.1:18789\n");
  const CommandReply lines = m_invoke("get_logs");
  ASSERT_TRUE(lines.has_value()) << lines.error();
  // All three lines share their text up to the seconds of the timestamp, so byte order here is
  // time order.
  EXPECT_EQ(*lines, Json({"2026-03-14T10:00:00.000Z error [feishu] token request failed: {\"code\":10014,"
                          "\"msg\":\"app secret invalid\",\"app_id\":\"cli_a1b2\",\"app_secret\":\"***\"}",
                          "2026-03-14T10:00:01.000Z info [telegram] POST https://api.telegram.org/bot***/getMe",
                          "2026-03-14T10:00:02.000Z info [gateway] listening on ws://127.0.0.1:18789"}));
  // The records are built from the same masked lines, so the dumped JSON holds no fragment of
  // either secret.
  const CommandReply entries = m_invoke("get_recent_logs");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  const std::string shown = entries->dump();
  EXPECT_EQ(shown.find("Fs3cr3t"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("AAHdq"), std::string::npos) << shown;
}

// lines must be an unsigned 32-bit number. A negative integer and a string are both refused before
// the command runs.
TEST_F(GatewayLogs, RejectsALinesArgumentThatIsNotAnUnsigned32BitNumber) {
  const auto bad = m_invoke("get_logs", {{"lines", -1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "invalid args `lines` for command `get_logs`: invalid value: integer `-1`, expected u32");
  EXPECT_FALSE(m_invoke("get_logs", {{"lines", "10"}}).has_value());
}

TEST_F(GatewayLogs, ClearsExistingFilesAndCreatesNone) {
  // Clearing a fresh home answers null and leaves the home directory absent.
  EXPECT_EQ(m_invoke("clear_logs"), CommandReply(Json(nullptr)));
  EXPECT_FALSE(std::filesystem::exists(m_home.agent_home()));

  write_text(gateway_log(), "x\n");
  write_text(stdout_log(), "y\n");
  EXPECT_EQ(m_invoke("clear_logs"), CommandReply(Json(nullptr)));
  EXPECT_EQ(read_text(gateway_log()), "");
  EXPECT_EQ(read_text(stdout_log()), "");
  // The two files that did not exist are still absent afterwards.
  EXPECT_FALSE(std::filesystem::exists(gateway_err_log()));
  EXPECT_FALSE(std::filesystem::exists(stderr_log()));
}

TEST_F(GatewayLogs, StopsAtTheFirstFileThatCannotBeEmptied) {
  write_text(gateway_log(), "first\n");
  // A directory at the second path makes its truncate fail.
  std::filesystem::create_directories(gateway_err_log());  // a folder where a log file should be
  write_text(stderr_log(), "third\n");
  write_text(stdout_log(), "fourth\n");
  const auto r = m_invoke("clear_logs");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "无法清空日志文件 " + gateway_err_log().string() + ": Is a directory (os error 21)");
  // The first file was emptied before the failure. The third and fourth keep their text because
  // clearing stopped at the second.
  EXPECT_EQ(read_text(gateway_log()), "");
  EXPECT_EQ(read_text(stderr_log()), "third\n");
  EXPECT_EQ(read_text(stdout_log()), "fourth\n");
  // Reading passes over the folder.
  EXPECT_EQ(m_invoke("get_logs"), CommandReply(Json({"fourth", "third"})));
}

// Position 4 gives the id "log-4" in every case. The cases cover uppercase levels, collapsed
// whitespace, an unknown level with keyword fallback, too few tokens, an empty module, a missing
// message, an impossible date and lines without a timestamp.
TEST(LogEntries, ParsesTimestampLevelAndModule) {
  const std::string now = "2030-05-06T07:08:09+02:00";
  struct Case {
    std::string line, timestamp, level, module, message;
  };
  const Case cases[] = {
      {"2026-01-02T03:04:05Z INFO [gateway] listening on port 18789", "2026-01-02T03:04:05Z", "info", "gateway",
       "listening on port 18789"},
      {"2026-01-02T03:04:05+08:00 Warn   started    ok", "2026-01-02T03:04:05+08:00", "warn", "core", "started ok"},
      {"2026-01-02T03:04:05Z NOTICE disk error", "2026-01-02T03:04:05Z", "error", "core",
       "2026-01-02T03:04:05Z NOTICE disk error"},
      {"2026-01-02T03:04:05Z info", now, "info", "core", "2026-01-02T03:04:05Z info"},
      {"2026-01-02T03:04:05.123456Z debug [] x", "2026-01-02T03:04:05.123456Z", "debug", "", "x"},
      {"2026-01-02T03:04:05Z trace [ws]", "2026-01-02T03:04:05Z", "trace", "ws", ""},
      {"2026-02-30T03:04:05Z INFO [a] b", now, "info", "core", "2026-02-30T03:04:05Z INFO [a] b"},
      {"Error: connection refused", now, "error", "core", "Error: connection refused"},
      {"WARNING low memory", now, "warn", "core", "WARNING low memory"},
      {"[debug] x", now, "debug", "core", "[debug] x"},
      {"plain words", now, "info", "core", "plain words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto e = parse_log_entry(c.line, 4, now);
    EXPECT_EQ(e.id, "log-4");
    EXPECT_EQ(e.timestamp, c.timestamp);
    EXPECT_EQ(e.level, c.level);
    EXPECT_EQ(e.module, c.module);
    EXPECT_EQ(e.message, c.message);
  }
  // A line with no structure takes all the defaults, and args is an empty array.
  EXPECT_EQ(
      to_json(parse_log_entry("x", 0, now)).dump(),
      R"({"id":"log-0","timestamp":"2030-05-06T07:08:09+02:00","level":"info","module":"core","message":"x","args":[]})");
}

TEST(LogEntries, RecognisesRfc3339DateTimes) {
  struct Case {
    std::string text;
    bool want;
  };
  // Lowercase "t" and "z" and a leap second pass. A missing offset, a blank separator, impossible
  // dates or hours, an empty fraction, an offset without a colon and an offset of 24 hours fail.
  const Case cases[] = {
      {"2026-01-02T03:04:05Z", true},
      {"2026-01-02t03:04:05z", true},
      {"2024-02-29T23:59:60-05:30", true},
      {"2026-01-02T03:04:05.1+00:00", true},
      {"2026-01-02T03:04:05", false},
      {"2026-01-02 03:04:05Z", false},
      {"2023-02-29T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-01-02T24:00:00Z", false},
      {"2026-01-02T03:04:05.Z", false},
      {"2026-01-02T03:04:05+0800", false},
      {"2026-01-02T03:04:05+24:00", false},
      {"", false},
      // Short tokens, each ending where a longer date would go on.
      {"2026", false},
      {"2026-", false},
      {"2026-01", false},
      {"2026-01-02", false},
      {"2026-01-02T03:04:0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_rfc3339(c.text), c.want);
  }
  // The local time must itself pass the check and carry a numeric offset rather than "Z".
  const auto now = local_time_rfc3339();
  EXPECT_TRUE(is_rfc3339(now)) << now;
  EXPECT_FALSE(now.ends_with("Z")) << now;
}

TEST_F(GatewayLogs, RecentEntriesComeNewestFirstAndKeepTheOrderOfEqualTimes) {
  // The first two lines share a timestamp. In byte order "…first" comes before "…second", so first
  // gets log-0, and the stable sort keeps it ahead.
  write_text(gateway_log(),
             "2026-01-02T03:04:05Z INFO [a] second\n"
             "2026-01-02T03:04:05Z INFO [a] first\n"
             "2026-01-03T00:00:00Z ERROR [b] newest dated\n"
             "no timestamp\n");
  const auto r = m_invoke("get_recent_logs");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 4U);
  // An entry without a time of its own carries the present, which sorts first.
  EXPECT_EQ((*r)[0]["message"], "no timestamp");
  EXPECT_EQ((*r)[1]["message"], "newest dated");
  // The uppercase level in the line is lowered.
  EXPECT_EQ((*r)[1]["level"], "error");
  EXPECT_EQ((*r)[2]["message"], "first");  // log-0 in byte order
  EXPECT_EQ((*r)[2]["id"], "log-0");
  EXPECT_EQ((*r)[3]["message"], "second");
  EXPECT_EQ((*r)[3]["id"], "log-1");
}

}  // namespace
}  // namespace tarnwick::gateway
