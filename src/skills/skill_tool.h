#pragma once
// The skills tool `clawhub` (an npm package): whether it can be run, its
// install and removal through npm, and the install of one skill with it into
// the agent home's skills folder.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "shell/awaited_runners.h"

namespace tarnwick::skills {

// One run of a tool: the exit status and both outputs decoded (U+FFFD for bad
// bytes), or `not_found` when the program could not be found (nothing of that
// name on the PATH, or exit code 127: the launcher found no interpreter).
struct ToolRun {
  bool not_found = false;
  platform::ExitStatus status;
  std::string out;
  std::string err;
};

// Runs `program` (a bare name looked up on the extended PATH, which the child
// also receives) with `args`, in `cwd` (empty: our own), to its end or for at
// most `timeout`, after which its process group is ended and the run fails.
boost::asio::awaitable<std::expected<ToolRun, std::string>> run_tool_awaited(
    std::string program, std::vector<std::string> args, std::string cwd = {},
    std::chrono::milliseconds timeout = shell::child_timeout::install);

// The skills tool's launcher on the extended PATH, when there is one.
std::optional<std::string> locate_clawhub();

// Found on the PATH, else listed among npm's global packages.
bool clawhub_installed();
boost::asio::awaitable<bool> clawhub_installed_awaited();

std::expected<std::string, std::string> install_clawhub();
std::expected<std::string, std::string> uninstall_clawhub();
// The same, awaited: the npm steps hold no worker while they run.
boost::asio::awaitable<std::expected<std::string, std::string>> install_clawhub_awaited();
boost::asio::awaitable<std::expected<std::string, std::string>> uninstall_clawhub_awaited();

// Whether a skill name may be handed to the tool: a registry name, an
// owner/repository form or a web address; never an option.
bool is_valid_skill_name(std::string_view name);

// The tool's arguments for one install into the agent home. `force` overwrites
// an installed copy and also skips the tool's check of flagged skills, so it is
// only given when the user asked for it.
std::vector<std::string> install_arguments(const std::string& agent_home, const std::string& name, bool force);

// The error text for a failed install, from the tool's two outputs.
std::string install_failure_text(std::string_view err, std::string_view out);

// The folders clawhub installs `name` into below the agent home: skills/<slug>,
// or skills/@<owner>/<slug> for "owner/slug" (skills/<slug> too, for catalogue references).
std::vector<std::string> skill_folder_candidates(const std::string& agent_home, std::string_view name);

// Installs a skill; the reply text on success, once its folder is there.
std::expected<std::string, std::string> install_skill(const std::string& name, bool force);
// The same, awaited: the tool's run holds no worker.
boost::asio::awaitable<std::expected<std::string, std::string>> install_skill_awaited(std::string name, bool force);

}  // namespace tarnwick::skills
