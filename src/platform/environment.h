#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::platform {

// The user's home folder: HOME when set and not empty, else the password database.
std::optional<std::string> home_dir();

std::optional<std::string> get_env(const char* name);

// The operating system this build runs on ("linux").
const char* os_name();

// Whether the program runs as root (its effective user).
bool running_as_root();

// The program's (real) user id.
std::uint32_t user_id();

}  // namespace tarnwick::platform
