#pragma once
// What the machine has for the gateway: Node.js, the OpenClaw command line and
// the agent home, and whether a newer supported OpenClaw is published.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::environment {

// Where Node.js is looked for: `node` on a PATH value, then these folders.
struct NodeSearch {
  std::string path_value;
  std::vector<std::string> folders;
};
// The PATH every Node.js child gets (so the answer is the Node.js they run),
// then the usual Node.js folders.
NodeSearch default_node_search();

// The version text ("v22.12.0") of the first Node.js found that answers
// `--version` with a text starting with "v".
std::optional<std::string> find_node_version(const NodeSearch& search = default_node_search());
// The same, awaited: no worker is held while a candidate answers.
boost::asio::awaitable<std::optional<std::string>> find_node_version_awaited(NodeSearch search);

// The major version of a Node.js version text; 0 when it is not a number.
std::uint32_t node_major(std::string_view version);
constexpr std::uint32_t k_min_node_major = 22;

// `openclaw --version`, trimmed; nothing when the tool is missing or fails.
std::optional<std::string> installed_openclaw_version();
boost::asio::awaitable<std::optional<std::string>> installed_openclaw_version_awaited();

// The npm version range of the OpenClaw releases Tarnwick supports (a build
// setting), and the package spec installs and updates use.
std::string supported_openclaw_versions();
std::string openclaw_package_spec();
// The newest published release in that range; nothing when npm cannot tell.
boost::asio::awaitable<std::optional<std::string>> newest_supported_openclaw_awaited();

struct EnvironmentStatus {
  std::optional<std::string> node_version;
  bool node_version_ok = false;
  std::optional<std::string> openclaw_version;
  bool config_dir_exists = false;
  std::string os;
};
Json to_json(const EnvironmentStatus& status);
EnvironmentStatus check_environment();
boost::asio::awaitable<EnvironmentStatus> check_environment_awaited();

struct UpdateCheckResult {
  bool update_available = false;
  std::optional<std::string> current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> error;
};
Json to_json(const UpdateCheckResult& result);
UpdateCheckResult check_openclaw_update();
// The same, awaited: neither child holds a worker.
boost::asio::awaitable<UpdateCheckResult> check_openclaw_update_awaited();

}  // namespace tarnwick::environment
