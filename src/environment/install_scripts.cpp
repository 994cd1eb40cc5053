/*
 * Builds, as strings, the bash scripts that the installers run: the Node.js install through apt,
 * dnf, yum or pacman with a way to become root, the OpenClaw install, update and uninstall into a
 * private npm project under a prefix, and the terminal-window wrappers. Values are inserted
 * through shell_quote, and inner scripts are passed whole as one quoted argument to `bash -c`. The
 * layers nest: apt_steps and rpm_steps are quoted into linux_nodejs_script, which is itself quoted
 * into nodejs_terminal_script. Repository URLs and fingerprints come from build macros, and
 * compilation stops when the deb fingerprint macro is undefined.
 */
#include "environment/install_scripts.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#ifndef TARNWICK_NODESOURCE_DEB_KEY_FINGERPRINT
#error "the build sets the NodeSource repository settings"
#endif

namespace tarnwick::environment {
namespace {

// Used in the apt entry ("node_22.x") and in the rpm repository name and base URL.
constexpr const char* k_node_major = "22";

// Prints its arguments to standard error and stops: what a runner reports.
constexpr const char* k_fail = "fail() { printf '%s\\n' \"$*\" >&2; exit 1; }\n";

// Emits a shell function as_root for the route. The fallback calls fail, so linux_nodejs_script
// must place k_fail before this function. The desktop route accepts sudo only when `sudo -n true`
// succeeds, meaning no password is needed. The terminal route lets sudo prompt in the window.
std::string as_root_function(RootRoute route) {
  const char* no_route =
      "    fail \"安装 Node.js 需要管理员权限，但找不到图形授权工具 pkexec，sudo 也不能免密码使用。"
      "请安装 pkexec（Debian 软件包 pkexec 或 policykit-1）后重试，或手动安装 Node.js 22 或更高版本。\"\n";
  switch (route) {
    case RootRoute::already_root:
      // Already root: runs its arguments unchanged.
      return "as_root() { \"$@\"; }\n";
    case RootRoute::desktop:
      return std::string(
                 "as_root() {\n"
                 "  if command -v pkexec >/dev/null 2>&1; then\n"
                 "    pkexec \"$@\"\n"
                 "  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then\n"
                 "    sudo -n \"$@\"\n"
                 "  else\n") +
             no_route + "  fi\n}\n";
    case RootRoute::terminal:
      return std::string(
                 "as_root() {\n"
                 "  if command -v sudo >/dev/null 2>&1; then\n"
                 "    sudo \"$@\"\n"
                 "  elif command -v pkexec >/dev/null 2>&1; then\n"
                 "    pkexec \"$@\"\n"
                 "  else\n") +
             no_route + "  fi\n}\n";
  }
  // Reached only by a value outside the three enumerators, and then no as_root function is
  // emitted.
  return {};
}

std::string dirname_of(const std::string& path) {
  const auto slash = path.rfind('/');
  // Parent folder of a path. For example, "/etc/apt/keyrings/nodesource.gpg" gives
  // "/etc/apt/keyrings", while "/x" or a path with no slash gives "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Fetches a signing key into "$work/key.asc" and stops unless its one primary
// key has the expected fingerprint.
std::string fetch_checked_key(const std::string& url, const std::string& fingerprint) {
  // In gpg's colon listing, the awk script prints field 10 of the first "fpr" record after each
  // "pub" record, which is the primary key's fingerprint. It then clears the flag, so subkey
  // fingerprints are skipped. A file with two primary keys yields two lines and fails the
  // comparison. Doubled braces are fmt escapes, and a failing curl stops the script under the
  // preamble's `set -e`.
  return fmt::format(
      "echo \"下载 NodeSource 签名密钥...\"\n"
      "curl -fsSL {url} -o \"$work/key.asc\"\n"
      "found=\"$(gpg --batch --with-colons --show-keys \"$work/key.asc\" | "
      "awk -F: '$1 == \"pub\" {{ primary = 1; next }} $1 == \"fpr\" && primary {{ print $10; primary = 0 }}')\"\n"
      "if [ \"$found\" != {fpr} ]; then\n"
      "  echo \"NodeSource 签名密钥的指纹不符，已停止安装（应为 \"{fpr}\"，实为 ${{found:-无}}）\" >&2\n"
      "  exit 1\n"
      "fi\n",
      fmt::arg("url", shell_quote(url)), fmt::arg("fpr", shell_quote(fingerprint)));
}

// Opening of each script run as root: strict mode, plus a temporary work folder that the EXIT trap
// removes whether the steps succeed or fail.
constexpr const char* k_root_preamble =
    "set -euo pipefail\n"
    "work=\"$(mktemp -d)\"\n"
    "trap 'rm -rf \"$work\"' EXIT\n";

// The apt root script fetches and checks the key, dearmors it into the keyring, and writes the
// source entry. It then updates the package lists and installs nodejs without prompts.
std::string apt_steps(const NodeRepository& r) {
  // With the default places this reads "deb [signed-by=/etc/apt/keyrings/nodesource.gpg]
  // <deb_url>/node_22.x nodistro main".
  const std::string entry =
      fmt::format("deb [signed-by={}] {}/node_{}.x nodistro main", r.apt_keyring, r.deb_url, k_node_major);
  return std::string(k_root_preamble) +
         fetch_checked_key(r.deb_url + "/gpgkey/nodesource-repo.gpg.key", r.deb_fingerprint) +
         fmt::format(
             "install -d -m 0755 {keydir}\n"
             "gpg --batch --yes --dearmor -o {keyring} \"$work/key.asc\"\n"
             "chmod 0644 {keyring}\n"
             "install -d -m 0755 {srcdir}\n"
             "printf '%s\\n' {entry} > {source}\n"
             "chmod 0644 {source}\n"
             "apt-get update\n"
             "DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs\n",
             fmt::arg("keydir", shell_quote(dirname_of(r.apt_keyring))),
             fmt::arg("keyring", shell_quote(r.apt_keyring)), fmt::arg("srcdir", shell_quote(dirname_of(r.apt_source))),
             fmt::arg("entry", shell_quote(entry)), fmt::arg("source", shell_quote(r.apt_source)));
}

// $1 is the package manager: dnf or yum.
std::string rpm_steps(const NodeRepository& r) {
  // $basearch stays literal for dnf or yum to expand, because the whole text is shell-quoted
  // before printf writes it. gpgkey names the local key file installed below.
  const std::string repo = fmt::format(
      "[nodesource-nodejs]\n"
      "name=Node.js {major}.x (NodeSource)\n"
      "baseurl={url}/pub_{major}.x/nodistro/nodejs/$basearch\n"
      "enabled=1\n"
      "gpgcheck=1\n"
      "gpgkey=file://{key}\n"
      "priority=9\n"
      "module_hotfixes=1\n",
      fmt::arg("major", k_node_major), fmt::arg("url", r.rpm_url), fmt::arg("key", r.rpm_key));
  // linux_nodejs_script runs this text as `bash -c <text> bash dnf`, so $0 is "bash" and $1 is the
  // package manager.
  return std::string(k_root_preamble) + "pm=\"$1\"\n" +
         fetch_checked_key(r.rpm_url + "/gpgkey/ns-operations-public.key", r.rpm_fingerprint) +
         fmt::format(
             "install -d -m 0755 {keydir}\n"
             "install -m 0644 \"$work/key.asc\" {key}\n"
             "install -d -m 0755 {repodir}\n"
             "printf '%s' {repo} > {repofile}\n"
             "chmod 0644 {repofile}\n"
             "\"$pm\" install -y nodejs\n",
             fmt::arg("keydir", shell_quote(dirname_of(r.rpm_key))), fmt::arg("key", shell_quote(r.rpm_key)),
             fmt::arg("repodir", shell_quote(dirname_of(r.rpm_repo))), fmt::arg("repo", shell_quote(repo)),
             fmt::arg("repofile", shell_quote(r.rpm_repo)));
}

// Sets `prefix` and `dir`; the project's steps, each stopping the script on
// failure (it runs under `set -e`, or is tested as a whole by the caller).
std::string project_steps(std::string_view versions, std::string_view prefix, bool fresh) {
  // For example, prefix "/home/u/.npm-global" gives dir
  // "/home/u/.npm-global/lib/tarnwick-openclaw". The link /home/u/.npm-global/bin/openclaw then
  // points to dir/node_modules/openclaw/openclaw.mjs. `ln -sfn` replaces a link already there.
  return fmt::format(
      "prefix={prefix}\n"
      "dir=\"$prefix/lib/tarnwick-openclaw\"\n"
      "mkdir -p \"$dir\" \"$prefix/bin\"\n"
      // A copy that `npm install -g` put into the prefix goes first: its link
      // would stand where ours goes.
      "if [ -e \"$prefix/lib/node_modules/openclaw\" ]; then npm uninstall -g --prefix \"$prefix\" openclaw; fi\n"
      "printf '%s\\n' {manifest} > \"$dir/package.json\"\n"
      "{fresh}"
      "(cd \"$dir\" && npm install --no-audit --no-fund)\n"
      "ln -sfn \"$dir/node_modules/openclaw/openclaw.mjs\" \"$prefix/bin/openclaw\"\n",
      fmt::arg("prefix", shell_quote(prefix)), fmt::arg("manifest", shell_quote(openclaw_project_manifest(versions))),
      fmt::arg("fresh", fresh ? "rm -f \"$dir/package-lock.json\"\n" : ""));
}

// Opening of the terminal scripts. `here` is the script's own folder, the temporary one that
// open_script_in_terminal creates, and the trap deletes it on exit. `say` prints $2 in the ANSI
// colour $1. There is no `set -e`, so failures are handled by the `if` tests.
constexpr const char* k_terminal_preamble =
    "here=\"$(cd \"$(dirname \"$0\")\" && pwd)\"\n"
    "trap 'rm -rf \"$here\"' EXIT\n"
    "say() { printf '\\033[%sm%s\\033[0m\\n' \"$1\" \"$2\"; }\n"
    "rule=\"========================================\"\n";

// Title framed by cyan rules, then a blank line.
std::string banner(const char* title) {
  return fmt::format("say 36 \"$rule\"\nsay 97 \"    {}\"\nsay 36 \"$rule\"\necho\n", title);
}

// `|| true` keeps a closed input (read returns non-zero at end of file) from counting as a failure
// of the script.
constexpr const char* k_wait_for_enter = "echo\nread -r -p \"按回车键关闭此窗口\" _ || true\n";

}  // namespace

// Closes the quote, writes an escaped quote, and reopens it. For example, it's becomes 'it'\''s',
// and empty text becomes ''.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Aggregate initialisation, so the order must match NodeRepository's fields: the two URLs, the two
// fingerprints, then the four system paths.
NodeRepository default_node_repository() {
  return {TARNWICK_NODESOURCE_DEB_URL,
          TARNWICK_NODESOURCE_RPM_URL,
          TARNWICK_NODESOURCE_DEB_KEY_FINGERPRINT,
          TARNWICK_NODESOURCE_RPM_KEY_FINGERPRINT,
          "/etc/apt/keyrings/nodesource.gpg",
          "/etc/apt/sources.list.d/nodesource.list",
          "/etc/pki/rpm-gpg/NODESOURCE-GPG-SIGNING-KEY",
          "/etc/yum.repos.d/nodesource-nodejs.repo"};
}

std::string linux_nodejs_script(const NodeRepository& repo, RootRoute route) {
  // Order matters: strict mode, then fail, then as_root, which calls fail, then the
  // package-manager branch. The apt and rpm steps run as root in a fresh bash, while pacman is
  // called directly through as_root. The final `node --version` shows whichever node PATH now
  // resolves.
  return std::string("set -euo pipefail\n") + k_fail + as_root_function(route) +
         fmt::format(
             "if command -v apt-get >/dev/null 2>&1; then\n"
             "  echo \"检测到 apt，使用 NodeSource 仓库...\"\n"
             "  as_root /bin/bash -c {apt}\n"
             "elif command -v dnf >/dev/null 2>&1; then\n"
             "  echo \"检测到 dnf，使用 NodeSource 仓库...\"\n"
             "  as_root /bin/bash -c {rpm} bash dnf\n"
             "elif command -v yum >/dev/null 2>&1; then\n"
             "  echo \"检测到 yum，使用 NodeSource 仓库...\"\n"
             "  as_root /bin/bash -c {rpm} bash yum\n"
             "elif command -v pacman >/dev/null 2>&1; then\n"
             "  echo \"检测到 pacman...\"\n"
             "  as_root pacman -S nodejs npm --noconfirm\n"
             "else\n"
             "  fail \"无法检测到支持的包管理器\"\n"
             "fi\n"
             "node --version\n",
             fmt::arg("apt", shell_quote(apt_steps(repo))), fmt::arg("rpm", shell_quote(rpm_steps(repo))));
}

std::string openclaw_project_manifest(std::string_view versions) {
  // Doubled braces are fmt escapes, and json dump quotes and escapes both values. For a range R it
  // gives
  // {"name":"tarnwick-openclaw","private":true,"dependencies":{"openclaw":"R"},"overrides":{"libsignal":"2.0.1"}}.
  return fmt::format(
      "{{\"name\":\"tarnwick-openclaw\",\"private\":true,\"dependencies\":{{\"openclaw\":{}}},"
      "\"overrides\":{{\"libsignal\":{}}}}}",
      nlohmann::json(std::string(versions)).dump(), nlohmann::json(k_libsignal_override).dump());
}

std::string openclaw_install_script(std::string_view versions, std::string_view prefix) {
  // Refuses to start without node on PATH. It keeps any existing lock (fresh is false), then
  // checks the linked command by asking for its version.
  return std::string("set -euo pipefail\n") +
         "if ! command -v node >/dev/null 2>&1; then echo \"错误：请先安装 Node.js\" >&2; exit 1; fi\n"
         "echo \"使用 npm 安装 OpenClaw...\"\n" +
         project_steps(versions, prefix, false) + "\"$prefix/bin/openclaw\" --version\n";
}

std::string openclaw_update_script(std::string_view versions, std::string_view prefix) {
  // Passes fresh as true, so the lock is removed and npm picks the newest matching release. There
  // is no node check here.
  return std::string("set -euo pipefail\necho \"更新 OpenClaw...\"\n") + project_steps(versions, prefix, true) +
         "\"$prefix/bin/openclaw\" --version\n";
}

std::string openclaw_uninstall_script(std::string_view prefix) {
  // Removes the bin link only when it points to this project's entry file, so a link to anything
  // else is left in place. Then it removes the project folder and any global npm copy. It ends in
  // failure while an openclaw command is still found, either at the prefix or on PATH.
  return fmt::format(
      "set -euo pipefail\n"
      "echo \"卸载 OpenClaw...\"\n"
      "prefix={prefix}\n"
      "dir=\"$prefix/lib/tarnwick-openclaw\"\n"
      "if [ \"$(readlink \"$prefix/bin/openclaw\" 2>/dev/null)\" = \"$dir/node_modules/openclaw/openclaw.mjs\" ]; "
      "then\n"
      "  rm -f \"$prefix/bin/openclaw\"\n"
      "fi\n"
      "rm -rf \"$dir\"\n"
      "if [ -e \"$prefix/lib/node_modules/openclaw\" ]; then npm uninstall -g --prefix \"$prefix\" openclaw; fi\n"
      "if [ -e \"$prefix/bin/openclaw\" ] || command -v openclaw >/dev/null 2>&1; then\n"
      "  echo \"警告：openclaw 命令仍然存在\" >&2\n"
      "  exit 1\n"
      "fi\n"
      "echo \"OpenClaw 已成功卸载\"\n",
      fmt::arg("prefix", shell_quote(prefix)));
}

std::string openclaw_terminal_script(std::string_view versions, std::string_view prefix) {
  return std::string(k_terminal_preamble) + banner("OpenClaw 安装向导") + "say 33 \"正在安装 OpenClaw...\"\n" +
         // Each step runs only when the one before it worked, so a failed
         // install never ends on the success line.
         "if bash -euo pipefail -c " + shell_quote(project_steps(versions, prefix, false)) + "; then\n" +
         fmt::format(
             "  prefix={prefix}\n"
             "  echo\n"
             "  echo \"初始化配置...\"\n"
             "  if \"$prefix/bin/openclaw\" config set gateway.mode local; then\n"
             "    echo\n"
             "    say 32 \"安装完成！\"\n"
             "    \"$prefix/bin/openclaw\" --version\n"
             "  else\n"
             "    say 31 \"配置初始化失败\"\n"
             "  fi\n"
             "else\n"
             "  say 31 \"OpenClaw 安装失败\"\n"
             "fi\n",
             fmt::arg("prefix", shell_quote(prefix))) +
         k_wait_for_enter;
}

std::string whatsapp_login_script(std::string_view openclaw, std::string_view path) {
  return std::string(k_terminal_preamble) + banner("WhatsApp 登录") +
         fmt::format(
             "export PATH={path}\n"
             "say 33 \"请用手机 WhatsApp 扫描下方二维码（设置 → 已关联的设备 → 关联新设备）\"\n"
             "if {openclaw} channels login --channel whatsapp; then\n"
             "  say 32 \"WhatsApp 登录完成\"\n"
             "else\n"
             "  say 31 \"WhatsApp 登录未完成\"\n"
             "fi\n",
             fmt::arg("path", shell_quote(path)), fmt::arg("openclaw", shell_quote(openclaw))) +
         k_wait_for_enter;
}

std::string nodejs_terminal_script(const NodeRepository& repo, RootRoute route) {
  // Quoted once and used twice: in the failure message, where the shell joins it to the
  // surrounding double-quoted text, and as xdg-open's argument. An xdg-open failure is ignored.
  const std::string page = shell_quote(k_nodejs_download_page);
  return std::string(k_terminal_preamble) + banner("Node.js 安装向导") +
         fmt::format(
             "if bash -c {script}; then\n"
             "  say 32 \"Node.js 安装成功！\"\n"
             "else\n"
             "  say 31 \"Node.js 安装失败，请手动访问 \"{page}\" 下载安装包\"\n"
             "  if command -v xdg-open >/dev/null 2>&1; then xdg-open {page} >/dev/null 2>&1 || true; fi\n"
             "fi\n"
             "echo\n"
             "say 32 \"安装完成后请重启 Tarnwick 以使环境变量生效\"\n",
             fmt::arg("script", shell_quote(linux_nodejs_script(repo, route))), fmt::arg("page", page)) +
         k_wait_for_enter;
}

const std::vector<std::string>& known_terminals() {
  // find_terminal tries these in this order and takes the first one present on PATH.
  static const std::vector<std::string> list = {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                                                "xterm"};
  return list;
}

// For example, ("gnome-terminal", "/tmp/d/install-nodejs.sh") gives {"gnome-terminal", "--",
// "bash", "/tmp/d/install-nodejs.sh"}, and konsole gives the same with "-e".
// open_script_in_terminal passes a file path here.
std::vector<std::string> terminal_command(std::string_view terminal, const std::string& script) {
  // gnome-terminal takes the command after "--", xfce4-terminal after "-x";
  // the others (and Debian's x-terminal-emulator alternatives) after "-e".
  std::string flag = "-e";
  if (terminal == "gnome-terminal") flag = "--";
  if (terminal == "xfce4-terminal") flag = "-x";
  return {std::string(terminal), flag, "bash", script};
}

}  // namespace tarnwick::environment
