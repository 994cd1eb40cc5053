#pragma once
// A Linux build uses none of these, nor those of windows_tools.h.
// The Windows forms of paths, command lines and search places, kept as pure
// functions so that their rules are tested on every machine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform::windows {

// One argument by the command-line convention of the C runtime: quoted when
// empty or holding a blank or tab; backslashes before a quote doubled.
std::string quote_arg(std::string_view arg);
// The whole command line: the program in double quotes, then each argument.
std::string command_line(std::string_view program, const std::vector<std::string>& args);

// An argument for the line that cmd.exe parses (after `cmd /c`): quoted by the
// convention above, then every character that cmd.exe treats specially outside
// quotes escaped with a caret, so that nothing in it runs or expands. Line
// breaks cannot cross cmd.exe; the caller routes such arguments around it.
std::string cmd_escape_arg(std::string_view arg);
bool needs_cmd_bypass(std::string_view arg);

std::string join(std::string_view base, std::string_view tail);  // "a" + "\" + "b"
// Parent folder: both separators count; a bare name has an empty parent; a drive root none.
std::optional<std::string> parent(std::string_view path);

std::string extended_path(const std::optional<std::string>& home, const std::optional<std::string>& inherited);
std::vector<std::string> openclaw_candidates(const std::optional<std::string>& home);

}  // namespace tarnwick::platform::windows
