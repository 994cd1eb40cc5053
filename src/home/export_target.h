#pragma once
// Where an export may go: a file the user chose, never a document of the agent
// home or of our own data folder, under its own name or through a link.
#include <optional>
#include <string>

namespace tarnwick::home {

// Why nothing may be written to `path`: where it lands (links followed) is
// inside the agent home or ~/.tarnwick. Nothing when it may be written.
std::optional<std::string> export_target_refusal(const std::string& path);

}  // namespace tarnwick::home
