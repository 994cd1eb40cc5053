/*
 * Checks the version helpers against tables of cases. It covers the numbers and prerelease that
 * parse_version reads, the ordering seen through is_older and compare_versions, and the strict
 * form that parse_semver accepts, including its exact error text. The cases for version_statement
 * sit in a second anonymous namespace further down.
 */
#include "util/version_order.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <tuple>

namespace tarnwick {
namespace {

using Numbers = std::vector<std::uint32_t>;
using Pre = std::vector<std::string>;

// Each case gives the input and the exact numbers and prerelease expected. "4294967295.1" keeps
// the largest 32-bit value, "1.99999999999.3" stops before the part that overflows, and
// "1.2.3+build.7" drops the build part.
TEST(ParseVersion, ReadsTheVersionWordUpToItsFirstPartThatIsNoNumber) {
  struct Case {
    std::string_view in;
    Numbers numbers;
    Pre prerelease;
  };
  const Case cases[] = {
      {"OpenClaw 2026.3.13 (61d171a)", {2026, 3, 13}, {}},
      {"openclaw 2026.2.1 (abc)", {2026, 2, 1}, {}},
      {"v2026.1.5", {2026, 1, 5}, {}},
      {"  v22.11.0\n", {22, 11, 0}, {}},
      {"openclaw/1.2", {1, 2}, {}},
      {"2026.2.23-beta.1", {2026, 2, 23}, {"beta", "1"}},
      {"2026.2.2-3", {2026, 2, 2}, {"3"}},
      {"2.0.0-beta.4", {2, 0, 0}, {"beta", "4"}},
      {"1.2.3+build.7", {1, 2, 3}, {}},
      {"1.x.3", {1}, {}},
      {"1.99999999999.3", {1}, {}},
      {"4294967295.1", {4294967295u, 1}, {}},
      {"1..2", {1}, {}},
      {"22", {22}, {}},
      {"no version here", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const Version v = parse_version(c.in);
    EXPECT_EQ(v.numbers, c.numbers);
    EXPECT_EQ(v.prerelease, c.prerelease);
  }
}

TEST(CompareVersions, OrdersReleasesAndPrereleasesAsNpmDoes) {
  // Each is older than the next: OpenClaw's own release names among them.
  const std::string_view ascending[] = {
      "0.0.1",
      "1.9",
      "1.10",
      "2026.1.29",
      "2026.2.1",
      "2026.2.2-3",
      "2026.2.2",
      "2026.2.23-beta.1",
      "2026.2.23",
      "2026.3.13",
      "2026.7.1-1",
      "2026.7.1-2",
      "2026.7.1-beta.1",
      "2026.7.1-beta.2",
      "2026.7.1-beta.10",
      "2026.7.1",
      "2026.9.6",
  };
  // Only neighbours are compared, in both directions, and since the order is transitive every pair
  // passing puts the whole list in order. "1.9" before "1.10" shows that parts compare as numbers,
  // and "2026.7.1-2" before "2026.7.1-beta.1" shows that a numeric prerelease identifier sorts
  // below an alphanumeric one.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + std::string(ascending[i + 1]));
    EXPECT_TRUE(is_older(ascending[i], ascending[i + 1]));
    EXPECT_FALSE(is_older(ascending[i + 1], ascending[i]));
  }
}

TEST(CompareVersions, TreatsMissingPartsAsZeroAndIgnoresTheWordAround) {
  const std::pair<std::string_view, std::string_view> equal[] = {
      {"2026.1.29", "2026.1.29.0"},
      {"OpenClaw 2026.3.13 (61d171a)", "2026.3.13"},
      {"v22.12.0", "22.12"},
      {"", "nothing"},
  };
  for (const auto& [a, b] : equal) {
    SCOPED_TRACE(std::string(a) + " == " + std::string(b));
    EXPECT_EQ(compare_versions(parse_version(a), parse_version(b)), 0);
  }
  // This uses Version's defaulted equality, which compares the prerelease vector as well as the
  // numbers, so a prerelease and its release are never equal.
  EXPECT_NE(parse_version("2026.2.2-3"), parse_version("2026.2.2"));
}

TEST(ParseSemver, TakesThreePlainNumbersOnly) {
  const auto v = parse_semver("10.20.30");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(std::tie(v->major, v->minor, v->patch), std::make_tuple(10u, 20u, 30u));
  // The largest 64-bit value is accepted as a patch; one more than that, in the list below, must
  // be refused, as must a single trailing space.
  EXPECT_TRUE(parse_semver("0.0.18446744073709551615"));
  for (const char* bad : {"", "1.0", "1.0.2.3", "1.0.x", "01.0.2", "1..2", "v1.0.2", "1.0.2-beta", "+1.0.2",
                          "1.0.18446744073709551616", "1.0.2 "}) {
    SCOPED_TRACE(bad);
    const auto r = parse_semver(bad);
    ASSERT_FALSE(r.has_value());
    // Every refusal uses the same text, with the input quoted exactly as given.
    EXPECT_EQ(r.error(), fmt::format("version \"{}\" is not of the form major.minor.patch", bad));
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A case's want is the trimmed line expected, or nullopt when no line is a full version statement.
// A warning line before it is skipped, but trailing words, a bare number, a dangling "-" or a part
// too large for 32 bits refuse the line.
TEST(VersionStatement, TakesOnlyALineThatStatesAVersion) {
  struct Case {
    const char* output;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"OpenClaw 2026.3.13 (61d171a)\n", "OpenClaw 2026.3.13 (61d171a)"},
      {"2026.3.13\n", "2026.3.13"},
      {"v24.1.0", "v24.1.0"},
      {"clawhub 0.23.3-beta.1", "clawhub 0.23.3-beta.1"},
      {"(node:1) Warning: something\nOpenClaw 2026.3.13 (61d171a)\n", "OpenClaw 2026.3.13 (61d171a)"},
      {"", std::nullopt},
      {"hello world", std::nullopt},
      {"Error: Cannot find module 'x' 1.2", std::nullopt},
      {"2026", std::nullopt},
      {"OpenClaw 2026.3.x", std::nullopt},
      {"OpenClaw 2026..13", std::nullopt},
      {"OpenClaw 2026.3.13 (61d171a) extra", std::nullopt},
      {"<html>2.0</html>", std::nullopt},
      {"OpenClaw 2026.3.13-", std::nullopt},
      {"OpenClaw 1.9999999999.0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(version_statement(c.output), c.want);
  }
}

}  // namespace
}  // namespace tarnwick
