#pragma once
// The agent home and its files, the OpenClaw locator, the PATH given to Node.js
// tools and the gateway token. Each call looks again: nothing is cached.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::home {

// The port the OpenClaw gateway listens on, on the loopback interface.
inline constexpr std::uint16_t k_gateway_port = 18789;

std::string openclaw_dir();      // $HOME/.openclaw, or the literal "~/.openclaw"
std::string env_file_path();     // <agent home>/env
std::string config_file_path();  // <agent home>/openclaw.json
const char* os_name();

// Where npm puts global commands: the configured prefix's bin folder, when known.
std::optional<std::string> npm_global_bin();
// The folders where Node.js is usually installed, in the order they are
// searched: /usr/bin (where the installer's packages put it), /usr/local/bin,
// nvm's versions (newest first), volta's and the user's own bin folder.
std::vector<std::string> node_folders();
// PATH for children that run Node.js tools: the inherited PATH first, so they
// run the Node.js the user's own PATH names, then npm's global folders and the
// Node.js folders, which help only a launch whose PATH is minimal.
std::string extended_path();
// The OpenClaw command line: a full path from the known install places, else the
// bare name "openclaw" when it is on the PATH, else nothing.
std::optional<std::string> find_openclaw();

// The setting behind the built-in token (TARNWICK_FALLBACK_GATEWAY_TOKEN at run
// time, else the build's default).
std::string fallback_gateway_token();
// The token in openclaw.json at /gateway/auth/token when it is a non-empty
// string, else the fallback.
std::string gateway_token();
// The same lookup, without the fallback.
std::optional<std::string> configured_gateway_token();

}  // namespace tarnwick::home
