#pragma once
#include <string>
#include <string_view>

#include "dispatch/command_table.h"

namespace tarnwick::update {

// The application's own version, as the package information gives it.
std::string app_version();

// A version text that names a single file: letters, digits, ".", "-", "+", "_",
// and neither "." nor "..".
bool is_plain_version(std::string_view version);

std::string sha256_hex(std::string_view data);

void register_app_updater_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::update
