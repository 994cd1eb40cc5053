#pragma once
// The pairs of the agent's env file, as the gateway receives them.
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::gateway {

// KEY=value lines, an optional "export " before them, quotes around the value
// dropped; "#" lines and lines without "=" are skipped; a later key wins. No
// escape or variable reference is interpreted. Text that is not UTF-8 gives no pairs.
std::map<std::string, std::string> parse_user_env(std::string_view text);

// Whether a pair can be put into a child's environment: a name that is not
// empty and holds no "=", and neither holds a NUL.
bool can_pass_env(std::string_view key, std::string_view value);
// The key for a log line, a NUL shown as "\0".
std::string shown_env_key(std::string_view key);

// The env file (env_file_path) read that way; a missing or unreadable file gives no pairs.
std::map<std::string, std::string> load_user_env();

}  // namespace tarnwick::gateway
