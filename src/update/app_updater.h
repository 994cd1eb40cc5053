#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_table.h"
#include "util/json.h"

namespace tarnwick::update {

// The application's own version, as the package information gives it.
std::string app_version();

// A version text that names a single file: letters, digits, ".", "-", "+", "_",
// and neither "." nor "..".
bool is_plain_version(std::string_view version);

// Major, minor and patch, compared in that order.
struct AppVersionParts {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const AppVersionParts&) const = default;
};

// The first three pieces of a version text, each an unsigned 32-bit decimal
// number (an optional "+", then ASCII digits); a piece that is missing, empty,
// holds anything else or is too large gives 0. Later pieces are ignored.
AppVersionParts parse_app_version(const std::vector<std::string_view>& pieces);

// Whether `current` is lower than `latest`: each without its leading "v"s, cut
// at every "." (empty pieces count) and read with `parse_app_version`.
bool app_update_available(std::string_view current, std::string_view latest);

// The answer of `check_app_update`: the built-in latest release beside the
// running version.
struct UpdateInfo {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  std::string description;
  std::uint64_t size = 0;
  std::string checksum;
  std::string download_url;
  std::string release_date;
};
// Members in the order above.
void to_json(Json& out, const UpdateInfo& info);

void register_app_updater_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::update
