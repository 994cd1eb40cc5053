#pragma once
// The fixed list of the 86 command names the page may call.
#include <span>
#include <string_view>

namespace tarnwick {

struct CommandName {
  std::string_view name;
  std::string_view area;  // the subsystem that owns the command
};

std::span<const CommandName> command_names();
bool is_known_command(std::string_view name);

}  // namespace tarnwick
