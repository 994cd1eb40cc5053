#pragma once
// The fixed list of the command names the page may call: its length is their count.
#include <optional>
#include <span>
#include <string_view>

namespace tarnwick::dispatch {

struct CommandName {
  std::string_view name;
  std::string_view area;  // the folder that owns the command: src/<area>/
};

std::span<const CommandName> command_names();
bool is_known_command(std::string_view name);
// The area the list gives the command; nothing for a name off the list.
std::optional<std::string_view> command_area(std::string_view name);

}  // namespace tarnwick::dispatch
