/*
 * Locates the agent home and its files, npm's global bin folder, the Node.js folders and the agent
 * command, and builds the PATH for child processes. It also reads the gateway token from the
 * config document, with a fallback. Every call reads the environment and the files anew, so a
 * change to HOME, PATH or a file shows at the next call. The fallback's default comes from a
 * build-time macro, and the build fails without it.
 */
#include "home/paths.h"

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/version_order.h"

#ifndef TARNWICK_DEFAULT_FALLBACK_TOKEN
#error "the build sets TARNWICK_DEFAULT_FALLBACK_TOKEN from TARNWICK_FALLBACK_GATEWAY_TOKEN"
#endif

namespace tarnwick::home {
namespace {

constexpr log::Logger k_log("tarnwick::utils::shell");

// Any read failure, a missing file included, becomes no text.
std::optional<std::string> read_whole(const std::string& path) {
  auto text = platform::real_file_system().read(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::string openclaw_dir() {
  const auto home = platform::home_dir();
  // Without a home directory the literal tilde path is returned unexpanded.
  return home ? *home + "/.openclaw" : std::string("~/.openclaw");
}

std::string env_file_path() { return openclaw_dir() + "/env"; }
std::string config_file_path() { return openclaw_dir() + "/openclaw.json"; }
const char* os_name() { return platform::os_name(); }

std::optional<std::string> npm_global_bin() {
  // npm reads its prefix from the environment first, then the user's .npmrc.
  for (const char* name : {"npm_config_prefix", "NPM_CONFIG_PREFIX"}) {
    // An empty setting is skipped, so the lowercase name is used only when it has a value.
    if (auto p = platform::get_env(name); p && !p->empty()) return *p + "/bin";
  }
  if (const auto home = platform::home_dir()) {
    if (auto rc = read_whole(*home + "/.npmrc")) {
      std::istringstream lines(*rc);
      std::string line;
      while (std::getline(lines, line)) {
        const std::string t = trimmed(line);
        // Only lines that start with "prefix" after trimming are considered; comment lines such as
        // "; comment" are passed over.
        if (t.rfind("prefix", 0) != 0) continue;
        const auto eq = t.find('=');
        // The text between "prefix" and "=" must be blank, so "prefix = ~/custom" passes while a
        // line like prefixes=x does not.
        if (eq == std::string::npos || trimmed(t.substr(6, eq - 6)) != "") continue;
        std::string value = trimmed(t.substr(eq + 1));
        // A leading ~/ is expanded against the home folder, so "~/custom" becomes <home>/custom.
        if (value.rfind("~/", 0) == 0) value = *home + value.substr(1);
        // The first prefix line with a non-empty value wins; an empty value moves on to the next
        // line.
        if (!value.empty()) return value + "/bin";
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> node_folders() {
  std::vector<std::string> folders = {"/usr/bin", "/usr/local/bin"};
  const auto home = platform::home_dir();
  if (!home) return folders;
  const std::string nvm = *home + "/.nvm/versions/node";
  auto versions = platform::real_file_system().list_dir(nvm);
  // Sorted newest first by version order, not by name: v24.1.0, v22.12.0, v20.19.0, then v9.11.2.
  // stable_sort keeps the listing order among equal versions.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const std::string& a, const std::string& b) { return is_older(b, a); });
  for (const auto& v : versions) folders.push_back(nvm + "/" + v + "/bin");
  folders.push_back(*home + "/.volta/bin");
  folders.push_back(*home + "/.local/bin");
  return folders;
}

std::string extended_path() {
  std::vector<std::string> parts;
  // An empty or non-UTF-8 inherited PATH is left out rather than joined in as an empty entry.
  if (auto inherited = platform::get_env("PATH"); inherited && !inherited->empty() && is_valid_utf8(*inherited)) {
    parts.push_back(*inherited);
  }
  if (auto npm = npm_global_bin()) parts.push_back(*npm);
  // Added whenever a home is known, whether or not the folder exists.
  if (const auto home = platform::home_dir()) parts.push_back(*home + "/.npm-global/bin");
  for (auto& folder : node_folders()) parts.push_back(std::move(folder));
  return join(parts, ":");
}

std::optional<std::string> find_openclaw() {
  std::vector<std::string> candidates;
  if (auto npm = npm_global_bin()) candidates.push_back(*npm + "/openclaw");
  if (const auto home = platform::home_dir()) candidates.push_back(*home + "/.npm-global/bin/openclaw");
  candidates.emplace_back("/usr/local/bin/openclaw");
  candidates.emplace_back("/usr/bin/openclaw");
  for (const auto& c : candidates) {
    // Existence alone counts: a file or a folder there is taken without checking that it can run.
    if (platform::real_file_system().exists(c)) {
      k_log.info("[Shell] 在 {} 找到 openclaw", c);
      return c;
    }
  }
  // In place of `where openclaw`: the program's own PATH.
  if (auto path = platform::get_env("PATH"); path && platform::find_on_path("openclaw", *path)) {
    return std::string("openclaw");
  }
  return std::nullopt;
}

std::string fallback_gateway_token() {
  // An empty environment value falls through to the built-in default.
  if (auto v = platform::get_env("TARNWICK_FALLBACK_GATEWAY_TOKEN"); v && !v->empty()) return *v;
  return TARNWICK_DEFAULT_FALLBACK_TOKEN;
}

std::optional<std::string> configured_gateway_token() {
  const auto text = read_whole(config_file_path());
  // A byte-order mark makes the document invalid JSON, as for OpenClaw's readers.
  if (!text || text->starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const auto doc = try_parse_json(*text);
  if (!doc) return std::nullopt;
  const nlohmann::json* token = &*doc;
  for (const char* key : {"gateway", "auth", "token"}) {
    // Walks gateway, then auth, then token. A non-object step or a missing key ends the lookup;
    // {"gateway":{"auth":"token"}} stops at the string.
    if (!token->is_object() || !token->contains(key)) return std::nullopt;
    token = &(*token)[key];
  }
  // A blank but non-empty token such as "   " is kept; only an empty string or a non-string is
  // rejected.
  if (!token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
  return token->get<std::string>();
}

std::string gateway_token() {
  if (auto t = configured_gateway_token()) return *t;
  return fallback_gateway_token();
}

}  // namespace tarnwick::home
