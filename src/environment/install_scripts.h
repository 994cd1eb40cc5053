#pragma once
// The bash scripts the installers run, as texts. Every value placed in them is
// shell-quoted; none comes from outside the program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::environment {

// "'text'" for a shell, a single quote written as '\''.
std::string shell_quote(std::string_view text);

// NodeSource's Node.js 22 repositories, added the documented manual way, and
// where their key and source entries go.
struct NodeRepository {
  std::string deb_url;          // "https://deb.nodesource.com"
  std::string rpm_url;          // "https://rpm.nodesource.com"
  std::string deb_fingerprint;  // of the signing key's primary key, upper-case hex
  std::string rpm_fingerprint;
  std::string apt_keyring;  // "/etc/apt/keyrings/nodesource.gpg"
  std::string apt_source;   // "/etc/apt/sources.list.d/nodesource.list"
  std::string rpm_key;      // "/etc/pki/rpm-gpg/NODESOURCE-GPG-SIGNING-KEY"
  std::string rpm_repo;     // "/etc/yum.repos.d/nodesource-nodejs.repo"
};
// The build's settings and the system's own places.
NodeRepository default_node_repository();

// How the Node.js script becomes root: directly when the program is root;
// otherwise through pkexec (the desktop's password prompt), else `sudo -n`
// (for a desktop program there is no terminal to ask on); in a terminal
// window through sudo, else pkexec.
enum class RootRoute { already_root, desktop, terminal };

// Installs Node.js 22 with the first package manager found (apt-get, dnf, yum,
// pacman), under `set -euo pipefail`; prints `node --version` at its end.
std::string linux_nodejs_script(const NodeRepository& repo, RootRoute route);

// OpenClaw lives in a small npm project of its own inside the npm prefix (the
// global one, or the user's own), <prefix>/lib/tarnwick-openclaw: its
// package.json pins the supported release and overrides the one dependency
// that the release names by a git address (its WhatsApp library's `libsignal`)
// with the same code from the npm registry, so that installing needs neither
// git nor the git host. Its command is linked into the prefix's bin folder,
// where the locator finds it.
inline constexpr const char* k_libsignal_override = "2.0.1";
// The project's package.json for the release range `versions`.
std::string openclaw_project_manifest(std::string_view versions);

// Installs (or, with `fresh`, updates to the newest release of `versions`)
// OpenClaw into the project folder of `prefix`, replacing a copy that
// `npm install -g` once put there, and prints `openclaw --version` at its end.
std::string openclaw_install_script(std::string_view versions, std::string_view prefix);
std::string openclaw_update_script(std::string_view versions, std::string_view prefix);
// Removes the project folder and its link, and a copy of `npm install -g`.
std::string openclaw_uninstall_script(std::string_view prefix);

// The scripts of the visible install terminals: each removes its own folder
// when it ends and waits for Enter first.
std::string openclaw_terminal_script(std::string_view versions, std::string_view prefix);
std::string nodejs_terminal_script(const NodeRepository& repo, RootRoute route);
// The WhatsApp login terminal: `<openclaw> channels login --channel whatsapp`
// with the runners' PATH.
std::string whatsapp_login_script(std::string_view openclaw, std::string_view path);

constexpr const char* k_nodejs_download_page = "https://nodejs.org/en/download";

// Terminal programs in the order they are tried.
const std::vector<std::string>& known_terminals();
// The command line that opens `terminal` running `bash <script>`.
std::vector<std::string> terminal_command(std::string_view terminal, const std::string& script);

}  // namespace tarnwick::environment
