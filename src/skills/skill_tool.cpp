#include "skills/skill_tool.h"

#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "shell/npm_prefix.h"
#include "shell/paths.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::skills {
namespace {

constexpr log::Logger k_log("tarnwick::commands::skills");
constexpr int k_exit_not_found = 127;
constexpr std::string_view k_not_installed_hint = "clawhub 未安装或不在 PATH 中。请运行: npm install -g clawhub";

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// The release the tool is installed at: the one its registry calls are known
// to work with (the test peer of scripts/setup.sh is the same).
constexpr std::string_view k_clawhub_version = "0.23.3";

// The twin of install and removal of the tool through npm, in `prefix`.
struct NpmStep {
  std::string_view verb, package, log_start, start_error, log_done, reply, log_failed, failed;
};

std::expected<std::string, std::string> run_npm_step(const NpmStep& step, const std::string& prefix) {
  k_log.info("{} (prefix {})", step.log_start, prefix);
  auto r = run_tool("npm", {std::string(step.verb), "-g", "--prefix", prefix, std::string(step.package)});
  if (!r) return std::unexpected(fmt::format("{}{}", step.start_error, r.error()));
  if (r->not_found) return std::unexpected(fmt::format("{}{}", step.start_error, platform::program_not_found().text));
  if (r->status.success()) {
    k_log.info("{}", step.log_done);
    return std::string(step.reply);
  }
  k_log.error("{}{}", step.log_failed, r->err);
  return std::unexpected(fmt::format("{}{}", step.failed, r->err));
}

// The prefix the installed tool lives in: the user's own when it is there,
// else where an install goes.
std::string installed_prefix() {
  const std::string user = user_npm_prefix();
  if (const auto found = locate_clawhub(); found && found->starts_with(user + "/")) return user;
  return npm_install_prefix();
}

}  // namespace

std::expected<ToolRun, std::string> run_tool(const std::string& program, const std::vector<std::string>& args,
                                             const std::string& cwd) {
  platform::SpawnSpec spec{program, args, {{"PATH", extended_path()}}};
  spec.cwd = cwd;
  auto r = platform::run_captured(spec);
  if (!r) {
    if (r.error().code == platform::program_not_found().code && r.error().text == platform::program_not_found().text) {
      return ToolRun{true, {}, {}, {}};
    }
    return std::unexpected(r.error().text);
  }
  ToolRun run{false, r->status, decode_utf8_lossy(r->out), decode_utf8_lossy(r->err)};
  run.not_found = !r->status.signal && r->status.code == k_exit_not_found;
  return run;
}

std::optional<std::string> locate_clawhub() {
  auto found = platform::find_on_path("clawhub", extended_path());
  if (!found) return std::nullopt;
  return found->string();
}

bool clawhub_installed() {
  k_log.info("Checking if clawhub is installed");
  if (locate_clawhub()) {
    k_log.debug("clawhub found in PATH via system check");
    return true;
  }
  k_log.info("Direct checks failed, performing slow check via npm list -g");
  if (auto r = run_tool("npm", {"list", "-g", "clawhub", "--depth=0"}); r && !r->not_found && contains(r->out, "clawhub@")) {
    k_log.debug("clawhub found in npm global list");
    return true;
  }
  k_log.debug("clawhub not found after all checks");
  return false;
}

std::expected<std::string, std::string> install_clawhub() {
  const std::string prefix = npm_install_prefix();
  const std::string package = fmt::format("clawhub@{}", k_clawhub_version);
  auto installed = run_npm_step({"install", package, "Installing clawhub globally via npm", "执行 npm install 失败: ",
                                 "clawhub installed successfully", "Clawhub 安装成功", "Failed to install clawhub: ",
                                 "安装 clawhub 失败: "},
                                prefix);
  if (!installed) return installed;
  // npm's success alone is not enough: the tool that the store and the
  // installs will run must answer now.
  const std::string program = prefix + "/bin/clawhub";
  auto answer = run_tool(program, {"-V"});
  if (!answer || answer->not_found || !answer->status.success() || trim_unicode(answer->out).empty()) {
    const std::string detail = !answer ? answer.error() : answer->not_found ? std::string("找不到该命令") : answer->err;
    k_log.error("Installed clawhub does not answer -V: {}", detail);
    return std::unexpected(
        fmt::format("安装 clawhub 失败: npm 已执行，但 {} -V 没有回答: {}", program, trim_unicode(detail)));
  }
  k_log.info("clawhub {} answers from {}", trim_unicode(answer->out), program);
  return installed;
}

std::expected<std::string, std::string> uninstall_clawhub() {
  return run_npm_step({"uninstall", "clawhub", "Uninstalling clawhub globally via npm", "执行 npm uninstall 失败: ",
                       "clawhub uninstalled successfully", "Clawhub 卸载成功", "Failed to uninstall clawhub: ",
                       "卸载 clawhub 失败: "},
                      installed_prefix());
}

bool is_valid_skill_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '/' || c == ':' || c == '@';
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
  if (contains(err, "EACCES") || contains(err, "permission denied")) {
    return "权限不足。请尝试使用管理员权限运行，或检查 .openclaw 目录权限";
  }
  if (contains(err, "network") || contains(err, "timeout")) {
    return fmt::format("网络错误: {}。请检查网络连接后重试", trim_unicode(err));
  }
  if (contains(err, "suspicious skills")) return "安装失败: 技能可能存在安全风险。请检查技能来源后重试";
  if (!err.empty()) return fmt::format("安装失败: {}", trim_unicode(err));
  if (!out.empty()) return fmt::format("安装失败: {}", trim_unicode(out));
  return "安装失败: 未知错误";
}

std::expected<std::string, std::string> install_skill(const std::string& name, bool force) {
  k_log.info("Installing skill: {}", name);
  if (!is_valid_skill_name(name)) return std::unexpected(fmt::format("技能名称无效: {}", name));
  const auto home = platform::home_dir();
  if (!home) return std::unexpected(std::string("无法找到用户主目录"));
  const std::string agent_home = *home + "/.openclaw";
  if (!platform::real_file_system().exists(agent_home)) {
    if (auto made = platform::real_file_system().make_private_dir(agent_home); !made) {
      return std::unexpected("创建 .openclaw 目录失败: " + made.error().text);
    }
  }
  if (!clawhub_installed()) {
    return std::unexpected(std::string("clawhub 未安装或不在 PATH 中。请先安装 ClawHub 工具以安装技能"));
  }
  k_log.info("Using global clawhub installation");
  const std::string program = locate_clawhub().value_or("clawhub");
  auto r = run_tool(program, install_arguments(agent_home, name, force), agent_home);
  if (!r) return std::unexpected("执行 clawhub install 失败: " + r.error());
  if (r->not_found) return std::unexpected(std::string(k_not_installed_hint));
  if (r->status.success()) {
    k_log.info("Skill installed successfully: {}", r->out);
    return fmt::format("技能 {} 安装成功", name);
  }
  k_log.error("Failed to install skill: stderr={}, stdout={}", r->err, r->out);
  return std::unexpected(install_failure_text(r->err, r->out));
}

}  // namespace tarnwick::skills
