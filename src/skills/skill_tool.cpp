/*
 * Runs the clawhub tool and npm as child processes and reads their results. run_tool_awaited is
 * the single spawn path: it gives the child the extended PATH, reports a missing program or exit
 * code 127 as ToolRun::not_found, and turns a time-out into an error. The tool's install, removal
 * and detection, and the install of one skill, are coroutines built on it, each with a blocking
 * twin that runs it through run_here. Installs are checked afterwards: clawhub must answer -V
 * after npm succeeds, and a skill's folder must exist after the tool reports success.
 */
#include "skills/skill_tool.h"

#include <fmt/format.h>

#include <algorithm>

#include "home/paths.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "shell/npm_prefix.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::skills {

using home::extended_path;
using shell::npm_install_prefix_awaited;
using shell::run_here;
using shell::timed_out_text;
using shell::user_npm_prefix;

namespace {

namespace asio = boost::asio;

constexpr log::Logger k_log("tarnwick::commands::skills");
// 127 is the shell's "command not found" code; run_tool_awaited treats that exit code like a
// missing program.
constexpr int k_exit_not_found = 127;
constexpr std::string_view k_not_installed_hint = "clawhub 未安装或不在 PATH 中。请运行: npm install -g clawhub";

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// The release the tool is installed at: the one its registry calls are known
// to work with (the test peer of scripts/setup.sh is the same).
constexpr std::string_view k_clawhub_version = "0.23.3";

// The twin of install and removal of the tool through npm, in `prefix`.
struct NpmStep {
  // verb and package become npm arguments, and the log_ texts go to the log. start_error prefixes
  // a spawn failure, reply is the success value, and failed prefixes npm's stderr after a non-zero
  // exit.
  std::string_view verb, package, log_start, start_error, log_done, reply, log_failed, failed;
};

asio::awaitable<std::expected<std::string, std::string>> run_npm_step(NpmStep step, std::string prefix) {
  k_log.info("{} (prefix {})", step.log_start, prefix);
  std::vector<std::string> args;
  args.emplace_back(step.verb);
  args.emplace_back("-g");
  args.emplace_back("--prefix");
  args.push_back(prefix);
  args.emplace_back(step.package);
  auto r = co_await run_tool_awaited("npm", std::move(args));
  if (!r) co_return std::unexpected(fmt::format("{}{}", step.start_error, r.error()));
  // A ToolRun carries no text for a missing program, so the platform's not-found text is used.
  if (r->not_found)
    co_return std::unexpected(fmt::format("{}{}", step.start_error, platform::program_not_found().text));
  if (r->status.success()) {
    k_log.info("{}", step.log_done);
    co_return std::string(step.reply);
  }
  k_log.error("{}{}", step.log_failed, r->err);
  co_return std::unexpected(fmt::format("{}{}", step.failed, r->err));
}

// The two steps (built outside the coroutines: GCC 12 mishandles an initializer list inside one).
NpmStep install_step(std::string_view package) {
  return {"install",
          package,
          "Installing clawhub globally via npm",
          "执行 npm install 失败: ",
          "clawhub installed successfully",
          "Clawhub 安装成功",
          "Failed to install clawhub: ",
          "安装 clawhub 失败: "};
}

NpmStep uninstall_step() {
  return {"uninstall",
          "clawhub",
          "Uninstalling clawhub globally via npm",
          "执行 npm uninstall 失败: ",
          "clawhub uninstalled successfully",
          "Clawhub 卸载成功",
          "Failed to uninstall clawhub: ",
          "卸载 clawhub 失败: "};
}

// (Built outside the coroutines: GCC 12 mishandles an initializer list inside one.)
std::vector<std::string> list_arguments() { return {"list", "-g", "clawhub", "--depth=0"}; }

// The prefix the installed tool lives in: the user's own when it is there,
// else where an install goes.
asio::awaitable<std::string> installed_prefix() {
  const std::string user = user_npm_prefix();
  // The trailing "/" in the test keeps a sibling directory whose name merely begins with the user
  // prefix from counting as inside it.
  if (const auto found = locate_clawhub(); found && found->starts_with(user + "/")) co_return user;
  co_return co_await npm_install_prefix_awaited();
}

}  // namespace

asio::awaitable<std::expected<ToolRun, std::string>> run_tool_awaited(std::string program,
                                                                      std::vector<std::string> args, std::string cwd,
                                                                      std::chrono::milliseconds timeout) {
  platform::SpawnSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  // The child receives the same extended PATH that a bare program name is looked up on.
  spec.env.push_back(platform::EnvChange{"PATH", extended_path()});
  spec.cwd = cwd;
  auto r = co_await platform::run_awaited(std::move(spec), timeout);
  if (!r) {
    // Only an error matching the platform's not-found error in both code and text becomes
    // not_found; any other spawn error is returned as its text.
    if (r.error().code == platform::program_not_found().code && r.error().text == platform::program_not_found().text) {
      co_return ToolRun{true, {}, {}, {}};
    }
    co_return std::unexpected(r.error().text);
  }
  // A timed-out run returns only the time-out text; its status and output are dropped.
  if (r->timed_out) co_return std::unexpected(timed_out_text(program, timeout));
  ToolRun run{false, r->status, decode_utf8_lossy(r->out), decode_utf8_lossy(r->err)};
  // A run ended by a signal is never not_found, even when its code reads 127.
  run.not_found = !r->status.signal && r->status.code == k_exit_not_found;
  co_return run;
}

std::optional<std::string> locate_clawhub() {
  auto found = platform::find_on_path("clawhub", extended_path());
  if (!found) return std::nullopt;
  return found->string();
}

asio::awaitable<bool> clawhub_installed_awaited() {
  k_log.info("Checking if clawhub is installed");
  // In place of `where clawhub`: the program's own PATH.
  if (const auto path = platform::get_env("PATH"); path && platform::find_on_path("clawhub", *path)) {
    k_log.debug("clawhub found in PATH via system check");
    co_return true;
  }
  // The tool itself where our installs put it (the extended PATH), answering.
  std::vector<std::string> version_args(1, "--cli-version");
  auto answered =
      co_await run_tool_awaited("clawhub", std::move(version_args), {}, shell::child_timeout::version_query);
  if (answered && !answered->not_found && answered->status.success()) {
    k_log.debug("clawhub command executed successfully");
    co_return true;
  }
  k_log.info("Direct checks failed, performing slow check via npm list -g");
  const auto args = list_arguments();
  auto r = co_await run_tool_awaited("npm", args, {}, shell::child_timeout::version_query);
  if (r && !r->not_found && contains(r->out, "clawhub@")) {
    k_log.debug("clawhub found in npm global list");
    co_return true;
  }
  k_log.debug("clawhub not found after all checks");
  co_return false;
}

bool clawhub_installed() { return run_here(clawhub_installed_awaited()); }

asio::awaitable<std::expected<std::string, std::string>> install_clawhub_awaited() {
  // An install always targets npm's install prefix; removal instead goes through installed_prefix,
  // which prefers the user's own prefix when the tool is found there.
  const std::string prefix = co_await npm_install_prefix_awaited();
  const std::string package = fmt::format("clawhub@{}", k_clawhub_version);
  auto installed = co_await run_npm_step(install_step(package), prefix);
  if (!installed) co_return installed;
  // npm's success alone is not enough: the tool that the store and the
  // installs will run must answer now.
  const std::string program = prefix + "/bin/clawhub";
  std::vector<std::string> args(1, "-V");
  auto answer = co_await run_tool_awaited(program, std::move(args));
  // Exit 0 with stdout that is blank after trimming also fails the install, even though npm
  // succeeded.
  if (!answer || answer->not_found || !answer->status.success() || trim_unicode(answer->out).empty()) {
    // The detail is the spawn error, a fixed not-found text, or the tool's stderr, in that order.
    const std::string detail = !answer ? answer.error() : answer->not_found ? std::string("找不到该命令") : answer->err;
    k_log.error("Installed clawhub does not answer -V: {}", detail);
    co_return std::unexpected(
        fmt::format("安装 clawhub 失败: npm 已执行，但 {} -V 没有回答: {}", program, trim_unicode(detail)));
  }
  k_log.info("clawhub {} answers from {}", trim_unicode(answer->out), program);
  co_return installed;
}

std::expected<std::string, std::string> install_clawhub() { return run_here(install_clawhub_awaited()); }

asio::awaitable<std::expected<std::string, std::string>> uninstall_clawhub_awaited() {
  std::string prefix = co_await installed_prefix();
  co_return co_await run_npm_step(uninstall_step(), std::move(prefix));
}

std::expected<std::string, std::string> uninstall_clawhub() { return run_here(uninstall_clawhub_awaited()); }

bool is_valid_skill_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool ok = is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '@';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> install_arguments(const std::string& agent_home, const std::string& name, bool force) {
  std::vector<std::string> args{"--workdir", agent_home, "--no-input", "install", name};
  if (force) args.emplace_back("--force");
  return args;
}

std::string install_failure_text(std::string_view err, std::string_view out) {
  // The first matching rule wins, and the tests look at stderr only, case-sensitively. For
  // example, stderr containing both "EACCES" and "timeout" gets the permission text.
  if (contains(err, "EACCES") || contains(err, "permission denied")) {
    return "权限不足。请尝试使用管理员权限运行，或检查 .openclaw 目录权限";
  }
  if (contains(err, "network") || contains(err, "timeout")) {
    return fmt::format("网络错误: {}。请检查网络连接后重试", trim_unicode(err));
  }
  if (contains(err, "suspicious skills")) return "安装失败: 技能可能存在安全风险。请检查技能来源后重试";
  if (!err.empty()) return fmt::format("安装失败: {}", trim_unicode(err));
  // stdout is used only when stderr is empty.
  if (!out.empty()) return fmt::format("安装失败: {}", trim_unicode(out));
  return "安装失败: 未知错误";
}

std::vector<std::string> skill_folder_candidates(const std::string& agent_home, std::string_view name) {
  const std::string skills = agent_home + "/skills/";
  // For example, "@@Acme/tools/pdf" takes "@@Acme" as the owner, strips the '@'s and lowercases
  // it, and takes the slug after the last slash. That gives skills/@acme/pdf, then skills/pdf.
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return {skills + std::string(name)};
  std::string_view owner = name.substr(0, slash);
  while (owner.starts_with('@')) owner.remove_prefix(1);
  const std::string slug(name.substr(name.rfind('/') + 1));
  return {skills + "@" + lower_ascii(owner) + "/" + slug, skills + slug};
}

asio::awaitable<std::expected<std::string, std::string>> install_skill_awaited(std::string name, bool force) {
  k_log.info("Installing skill: {}", name);
  if (!is_valid_skill_name(name)) co_return std::unexpected(fmt::format("技能名称无效: {}", quoted_value(name)));
  const auto home = platform::home_dir();
  if (!home) co_return std::unexpected(std::string("无法找到用户主目录"));
  const std::string agent_home = *home + "/.openclaw";
  // An existing path is used as it is; only a missing one is created, as a private directory.
  if (!platform::real_file_system().exists(agent_home)) {
    if (auto made = platform::real_file_system().make_private_dir(agent_home); !made) {
      co_return std::unexpected("创建 .openclaw 目录失败: " + made.error().text);
    }
  }
  if (!co_await clawhub_installed_awaited()) {
    co_return std::unexpected(std::string("clawhub 未安装或不在 PATH 中。请先安装 ClawHub 工具以安装技能"));
  }
  k_log.info("Using global clawhub installation");
  // When the launcher is not found, the bare name is passed, and run_tool_awaited looks it up on
  // the extended PATH.
  const std::string program = locate_clawhub().value_or("clawhub");
  // The tool runs inside the agent home under the install time-out.
  auto r = co_await run_tool_awaited(program, install_arguments(agent_home, name, force), agent_home,
                                     shell::child_timeout::install);
  if (!r) co_return std::unexpected("执行 clawhub install 失败: " + r.error());
  if (r->not_found) co_return std::unexpected(std::string(k_not_installed_hint));
  if (r->status.success()) {
    // An exit code of 0 is not enough: the skill's folder must be there now.
    const auto candidates = skill_folder_candidates(agent_home, name);
    const bool present = std::any_of(candidates.begin(), candidates.end(),
                                     [](const std::string& dir) { return platform::real_file_system().exists(dir); });
    if (!present) {
      // All candidate folders are tried, but only the first is named in the log and the error.
      k_log.error("clawhub reported success but {} does not exist: stdout={}", candidates.front(), r->out);
      co_return std::unexpected(fmt::format("安装失败: clawhub 报告成功，但技能目录 {} 不存在", candidates.front()));
    }
    k_log.info("Skill installed successfully: {}", r->out);
    co_return fmt::format("技能 {} 安装成功", name);
  }
  k_log.error("Failed to install skill: stderr={}, stdout={}", r->err, r->out);
  // A non-zero exit is turned into text by install_failure_text from both outputs.
  co_return std::unexpected(install_failure_text(r->err, r->out));
}

std::expected<std::string, std::string> install_skill(const std::string& name, bool force) {
  return run_here(install_skill_awaited(name, force));
}

}  // namespace tarnwick::skills
