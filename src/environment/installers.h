#pragma once
// Installing Node.js and OpenClaw, updating and removing OpenClaw, and
// OpenClaw's first configuration. Each reports failure inside its result;
// success is judged by what is really installed afterwards.
#include <expected>
#include <optional>
#include <string>

#include "environment/environment.h"
#include "environment/install_scripts.h"
#include "util/json.h"

namespace tarnwick::environment {

struct InstallResult {
  bool success = false;
  std::string message;
  std::optional<std::string> error;
};
Json to_json(const InstallResult& result);

struct NodeInstall {
  NodeRepository repository;
  RootRoute route;
  NodeSearch search;  // where the new Node.js is looked for afterwards
};
// The system's repository places, pkexec unless we are root, the usual search.
NodeInstall default_node_install();

InstallResult install_nodejs(const NodeInstall& plan = default_node_install());
InstallResult install_openclaw();
InstallResult update_openclaw();
InstallResult uninstall_openclaw();
InstallResult init_openclaw_config();
// The same, awaited: the scripts and checks hold no worker while they run, and
// an installation ends after `child_timeout::install`.
boost::asio::awaitable<InstallResult> install_nodejs_awaited(NodeInstall plan = default_node_install());
boost::asio::awaitable<InstallResult> install_openclaw_awaited();
boost::asio::awaitable<InstallResult> update_openclaw_awaited();
boost::asio::awaitable<InstallResult> uninstall_openclaw_awaited();
boost::asio::awaitable<InstallResult> init_openclaw_config_awaited();

// Opens a terminal window running the install wizard of `install_type`
// ("openclaw" or "nodejs") from a script in a fresh private folder; the
// answer is the message for the user.
std::expected<std::string, std::string> open_install_terminal(const std::string& install_type);

// The first of the known terminal programs on PATH.
std::optional<std::string> find_terminal();

// Opens the first terminal program found running `bash <script>` (the script
// written owner-only into a folder of its own, named `<name>.sh`); answers the
// terminal's name. Errors name the terminals tried.
std::expected<std::string, std::string> open_script_in_terminal(const std::string& script, const std::string& name);

}  // namespace tarnwick::environment
