/*
 * Reads the agent's env file and turns its lines into a key-to-value map, which the gateway's
 * launch filters through can_pass_env.
 */
#include "gateway/user_env.h"

#include "home/paths.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tarnwick::gateway {
namespace {

// Strips every repeated quote at each end, not one matched pair: ""a"" gives a.
std::string_view strip_all(std::string_view s, char quote) {
  while (!s.empty() && s.front() == quote) s.remove_prefix(1);
  while (!s.empty() && s.back() == quote) s.remove_suffix(1);
  return s;
}

}  // namespace

std::map<std::string, std::string> parse_user_env(std::string_view text) {
  std::map<std::string, std::string> pairs;
  if (!is_valid_utf8(text)) return pairs;
  for (const auto raw : split_lines(text)) {
    std::string_view line = trim_unicode(raw);
    if (line.empty() || line.starts_with('#')) continue;
    // Only one "export " prefix is removed, exactly 7 characters.
    if (line.starts_with("export ")) line.remove_prefix(7);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = trim_unicode(line.substr(0, eq));
    // Double quotes are stripped before single ones, so "'x'" gives x, but '"x"' keeps "x".
    const auto value = strip_all(strip_all(trim_unicode(line.substr(eq + 1)), '"'), '\'');
    // An empty key is kept here; can_pass_env rejects it at launch.
    pairs[std::string(key)] = std::string(value);
  }
  return pairs;
}

bool can_pass_env(std::string_view key, std::string_view value) {
  // The two-character view puts NUL into the search set; a plain "=\0" literal would end at the
  // NUL.
  return !key.empty() && key.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos &&
         value.find('\0') == std::string_view::npos;
}

std::string shown_env_key(std::string_view key) { return replace_all(key, std::string_view("\0", 1), "\\0"); }

std::map<std::string, std::string> load_user_env() {
  const auto text = platform::real_file_system().read(home::env_file_path());
  if (!text) return {};
  return parse_user_env(*text);
}

}  // namespace tarnwick::gateway
