#pragma once
// Version texts as OpenClaw and npm print them ("OpenClaw 2026.3.13 (61d171a)",
// "2026.2.23-beta.1") turned into numbers and ordered.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct Version {
  std::vector<std::uint32_t> numbers;
  // The identifiers after "-" ("beta", "1"); empty for a release.
  std::vector<std::string> prerelease;
  bool operator==(const Version&) const = default;
};

// The first word holding a "." and a digit (else the whole text), from its
// first digit on: dot-separated numbers up to the first part that is not a
// whole number, and the prerelease part when a "-" follows the last number.
// "1.x.3" gives [1]; "1.99999999999.3" gives [1] (too large for 32 bits).
Version parse_version(std::string_view text);

// Numbers component by component (a missing one counts as 0), then a
// prerelease below its release, prereleases compared as semantic versioning
// does. Negative, zero or positive.
int compare_versions(const Version& a, const Version& b);

// The line of a tool's `--version` output that states a version, trimmed: an
// optional name ("OpenClaw"), a version of two or more dot-separated numbers
// (an optional "v" before, an optional "-prerelease" after) and an optional
// build id in parentheses ("(61d171a)"), and nothing else. Nothing when no line
// is such a statement: whatever else a tool prints is no version.
std::optional<std::string> version_statement(std::string_view output);

// Whether `current` is older than `latest`.
bool is_older(std::string_view current, std::string_view latest);

// A release version in its strict form: three dot-separated decimal numbers,
// no leading zeros, nothing before or after ("1.0.2"; not "v1.0.2", "1.0",
// "1.0.2-beta").
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace tarnwick
