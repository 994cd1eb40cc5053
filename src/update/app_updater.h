#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_table.h"

namespace tarnwick::update {

// The application's own version, as the package information gives it.
std::string app_version();

using VersionParts = std::array<std::uint32_t, 3>;
VersionParts parse_app_version(const std::vector<std::string>& pieces);
// Strips leading "v", splits at ".", parses the first three pieces.
VersionParts version_parts(std::string_view text);

// A version text that names a single file: letters, digits, ".", "-", "+", "_",
// and neither "." nor "..".
bool is_plain_version(std::string_view version);

std::string sha256_hex(std::string_view data);

void register_app_updater_commands(CommandTable& table);

}  // namespace tarnwick::update
