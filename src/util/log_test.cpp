#include "util/log.h"

#include <gtest/gtest.h>

namespace tarnwick::log {
namespace {

constexpr std::string_view k_service = "tarnwick::commands::service";
constexpr std::string_view k_config = "tarnwick::commands::config";

TEST(LogFilter, DirectivesDecideByTargetAndLevel) {
  struct Case {
    std::optional<std::string> filter_text;
    std::string_view target;
    Level level;
    bool want;
  };
  const Case cases[] = {
      {std::nullopt, "tarnwick", Level::info, true},  // no variable: info
      {std::nullopt, k_service, Level::debug, false},
      {"warn", "tarnwick", Level::info, false},  // the start-up line is hidden
      {"warn", k_config, Level::warn, true},
      {"", k_service, Level::warn, false},  // set but empty: errors only
      {"", k_service, Level::error, true},
      {"tarnwick::commands::service=debug", k_service, Level::debug, true},
      {"tarnwick::commands::service=debug", "tarnwick", Level::info, false},
      {"tarnwick::commands::service=debug", k_config, Level::error, false},
      {"warn,tarnwick::commands::service=debug", k_service, Level::debug, true},
      {"warn,tarnwick::commands::service=debug", k_config, Level::info, false},
      {"warn,tarnwick::commands::service=debug", k_config, Level::warn, true},
      {"tarnwick=info", k_service, Level::info, true},  // a name below its target
      {"tarnwick=info", k_service, Level::debug, false},
      {"tarnwick::commands::s=trace", k_service, Level::info, false},     // not a prefix at "::"
      {"tarnwick::utils", "tarnwick::utils::shell", Level::trace, true},  // bare target: all levels
      {"off", "tarnwick", Level::error, false},
      {"bogus=loud", "tarnwick", Level::error, true},  // all directives bad: errors only
      {"bogus=loud", "tarnwick", Level::warn, false},
      {"a=b=c,debug", "tarnwick", Level::debug, true},  // a bad directive is skipped
      {"INFO", "tarnwick", Level::info, true},          // levels are case-insensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter_text.value_or("<unset>") + " " + std::string(c.target));
    const Filter f = parse_filter(c.filter_text);
    EXPECT_EQ(f.admits(c.target, c.level), c.want);
  }
}

TEST(LogFilter, ReportsBadDirectivesAndKeepsGoodOnes) {
  const Filter f = parse_filter(std::string("a=b=c,debug,x=loud"));
  EXPECT_EQ(f.warnings.size(), 2U);
  EXPECT_EQ(f.max_level(), Level::debug);
  const Filter bad_regex = parse_filter(std::string("info/(unclosed"));
  EXPECT_EQ(bad_regex.warnings.size(), 1U);
  EXPECT_FALSE(bad_regex.pattern.has_value());
  EXPECT_TRUE(bad_regex.admits("tarnwick", Level::info));
}

// Whether the installed logger prints an info record with this message under
// the filter (the sink writes to stderr, which is captured).
bool printed(const std::string& filter, const std::string& message) {
  init(filter, std::string("never"));
  ::testing::internal::CaptureStderr();
  write("tarnwick", Level::info, message);
  const std::string out = ::testing::internal::GetCapturedStderr();
  init(std::string("info"), std::nullopt);
  return out.find(message) != std::string::npos;
}

TEST(LogFilter, TrailingPatternMustMatchTheMessage) {
  EXPECT_TRUE(printed("info/启动|stop", "🦞 Tarnwick 启动"));
  EXPECT_TRUE(printed("info/启动|stop", "[服务] stopping"));
  EXPECT_FALSE(printed("info/启动|stop", "[服务] 启 动"));
  EXPECT_TRUE(printed("info", "[服务] 启 动"));  // no pattern: every message
  // A pattern that does not compile is dropped with a warning: it hides nothing.
  EXPECT_TRUE(printed("info/(unclosed", "[服务] 启 动"));
  EXPECT_EQ(parse_filter(std::string("info/启动|stop")).max_level(), Level::info);
}

TEST(LogFilter, LongMessagesNeverExhaustTheStack) {
  // A backtracking engine that recursed once per character crashed on these.
  const std::string many_ab = [] {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += "ab";
    return t;
  }();
  struct Case {
    const char* filter;
    std::string message;
    bool want;
  };
  const Case cases[] = {
      {"info/(a|b)+c", many_ab + "c", true},
      {"info/(a|b)+c", many_ab, false},
      {"info/(a|b)+c", std::string(20000, 'a') + "c", true},
      {"info/^(x+x+)+y$", std::string(5000, 'x'), false},  // exponential for a naive matcher
      {"info/启.动", "[服务] " + many_ab + " 启 动", true},
      {"info/b$", "\xFF" + many_ab, true},  // bytes that are not UTF-8 do not stop the search
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ASSERT_TRUE(parse_filter(std::string(c.filter)).pattern.has_value());
    EXPECT_EQ(printed(c.filter, c.message), c.want);
  }
}

TEST(LogFilter, APatternThatBacktracksGivesUpOnALongMessage) {
  // It used to search a 20,000-character argument for seconds before it found
  // the empty match at the end; the search now stops at its step budget, and
  // what it could not decide is not written.
  const std::string message = "[任务] 参数: \"" + std::string(20000, 'a') + "\"}";
  EXPECT_FALSE(printed("trace/(a|b)*$", message));
  EXPECT_TRUE(printed("trace/(a|b)*$", "[任务] 参数: \"aaaa\"}"));
}

TEST(LogStyle, OnlyExactLowerCaseWordsForceColours) {
  EXPECT_EQ(parse_style(std::string("always")), Style::always);
  EXPECT_EQ(parse_style(std::string("never")), Style::never);
  EXPECT_EQ(parse_style(std::string("Never")), Style::automatic);
  EXPECT_EQ(parse_style(std::string("ALWAYS")), Style::automatic);
  EXPECT_EQ(parse_style(std::nullopt), Style::automatic);
}

// What the installed sink printed for one record, under a colour style.
std::string printed_line(const std::string& style, std::string_view target, Level level, std::string_view message) {
  init(std::string("trace"), style);
  ::testing::internal::CaptureStderr();
  write(target, level, message);
  const std::string out = ::testing::internal::GetCapturedStderr();
  init(std::string("info"), std::nullopt);
  return out;
}

// The sink prints the line format_line lays out, for the time it stamped; with
// colours, only the level field is wrapped in the level's escape codes.
TEST(LogLine, TheSinkPrintsTheLineFormatLineMakes) {
  const std::string_view time_shape = "2026-01-02T03:04:05Z";
  for (const Level level : {Level::error, Level::warn, Level::info, Level::debug, Level::trace}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::string plain = printed_line("never", k_service, level, "第一行\nsecond");
    ASSERT_GT(plain.size(), time_shape.size() + 1);
    const std::string time = plain.substr(1, time_shape.size());
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_EQ(plain, format_line(time, level, k_service, "第一行\nsecond") + "\n");

    const std::string coloured = printed_line("always", k_service, level, "m");
    const std::string line = format_line(coloured.substr(1, time_shape.size()), level, k_service, "m");
    const std::size_t field = time_shape.size() + 2;  // "[" time " "
    const std::size_t escape = coloured.find('\x1b');
    EXPECT_EQ(escape, field);
    const std::size_t level_at = coloured.find(line.substr(field, 5), escape);
    ASSERT_NE(level_at, std::string::npos);
    EXPECT_EQ(coloured.substr(0, escape), line.substr(0, field));
    EXPECT_EQ(coloured.substr(coloured.find('m', level_at + 5) + 1), line.substr(field + 5) + "\n");
  }
}

TEST(LogLine, IndentsContinuationLines) {
  EXPECT_EQ(format_line("2026-01-02T03:04:05Z", Level::info, "tarnwick", "a\nb"),
            "[2026-01-02T03:04:05Z INFO  tarnwick] a\n    b");
}

}  // namespace
}  // namespace tarnwick::log
