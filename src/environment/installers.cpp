/*
 * Runs the installers as coroutines. Each builds its script from install_scripts, runs it with
 * bash_awaited under the install timeout, then checks the outcome itself before reporting an
 * InstallResult. Node.js is checked by its found version, and OpenClaw by `openclaw --version`
 * and, for updates, the target release. The result is logged once by logged. Update and uninstall
 * first stop the gateway and give up while it still runs, and each awaited installer has a
 * blocking twin that drives it with run_here. Opening a terminal is synchronous: it writes the
 * script into a fresh temporary folder, launches the first terminal found, and leaves a ChildWatch
 * to reap it.
 */
#include "environment/installers.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <chrono>

#include "gateway/service_stop.h"
#include "home/paths.h"
#include "platform/child_watch.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shell/awaited_runners.h"
#include "shell/npm_prefix.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/version_order.h"

namespace tarnwick::environment {

using home::find_openclaw;
using home::openclaw_dir;
using home::os_name;
using shell::bash_awaited;
using shell::npm_install_prefix;
using shell::npm_install_prefix_awaited;
using shell::openclaw_awaited;
using shell::run_here;
using shell::user_npm_prefix;

namespace {

constexpr log::Logger k_log("tarnwick::commands::installer");

namespace asio = boost::asio;

// Absent becomes JSON null, so a success reply carries "error": null.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

InstallResult ok(std::string message) { return {true, std::move(message), std::nullopt}; }
InstallResult failed(std::string message, std::string error) { return {false, std::move(message), std::move(error)}; }

// The prefix of the installed OpenClaw when it lives in the user's own one,
// else where a new install goes.
asio::awaitable<std::string> installed_prefix() {
  const std::string user = user_npm_prefix();
  // The trailing slash keeps a sibling from matching. For example, user "/home/u/.npm" does not
  // claim "/home/u/.npm-global/bin/openclaw".
  if (const auto found = find_openclaw(); found && found->starts_with(user + "/")) co_return user;
  co_return co_await npm_install_prefix_awaited();
}

// Stops a running gateway before OpenClaw's files change under it: OpenClaw's
// own stop reaches a gateway under its service manager, and the one this
// program started (which is under none) is ended as `stop_service` ends it.
// Nothing when the port is free afterwards, else why it is not.
asio::awaitable<std::optional<std::string>> stop_gateway_first(const char* tag) {
  k_log.info("{} 尝试停止服务...", tag);
  std::vector<std::string> args;
  args.emplace_back("gateway");
  args.emplace_back("stop");
  (void)co_await openclaw_awaited(std::move(args));
  // A pause on a timer: the worker is free meanwhile.
  asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(500));
  co_await pause.async_wait(asio::use_awaitable);
  // Its error text becomes the reason returned to update or uninstall.
  auto stopped = co_await gateway::stop_service();
  if (!stopped) co_return stopped.error();
  co_return std::nullopt;
}

// Created, in this order, under openclaw_dir by init_openclaw_config_awaited.
constexpr const char* k_config_subfolders[] = {"agents/main/sessions", "agents/main/agent", "credentials"};

std::string supported_note() {
  return fmt::format("（Tarnwick 支持的 OpenClaw 版本：{}）", supported_openclaw_versions());
}

// The closing log line of an installer, and its result.
InstallResult logged(const char* tag, const char* done, const char* failed_text, InstallResult result) {
  if (result.success) {
    k_log.info("{} ✓ {}", tag, done);
  } else {
    k_log.warn("{} ✗ {}: {}", tag, failed_text, result.message);
  }
  return result;
}

}  // namespace

Json to_json(const InstallResult& r) {
  return Json{{"success", r.success}, {"message", r.message}, {"error", optional_json(r.error)}};
}

NodeInstall default_node_install() {
  // The desktop route, because a background install has no terminal in which sudo could ask.
  return {default_node_repository(), platform::running_as_root() ? RootRoute::already_root : RootRoute::desktop,
          default_node_search()};
}

asio::awaitable<InstallResult> install_nodejs_awaited(NodeInstall plan) {
  k_log.info("[安装Node.js] 开始安装 Node.js...");
  k_log.info("[安装Node.js] 检测到操作系统: {}", os_name());
  k_log.info("[安装Node.js] 使用 Linux 安装方式...");
  InstallResult result;
  auto run = co_await bash_awaited(linux_nodejs_script(plan.repository, plan.route), shell::child_timeout::install);
  if (!run) {
    result = failed("Node.js 安装失败", run.error());
  } else {
    // The script's success alone is not enough: the Node.js that our
    // children will run must be new enough now.
    const auto found = co_await find_node_version_awaited(plan.search);
    // node_major gives 0 for unreadable text, so a version that cannot be read also fails here.
    if (found && node_major(*found) >= k_min_node_major) {
      result = ok("Node.js 安装成功！" + *run);
    } else {
      // "（没有）" stands in the text when no node answered, and the script's output is appended.
      result = failed("Node.js 安装失败", fmt::format("安装脚本已执行，但找到的 Node.js 是 {}，需要 {} 或更高版本\n{}",
                                                      found.value_or("（没有）"), k_min_node_major, *run));
    }
  }
  co_return logged("[安装Node.js]", "安装成功", "安装失败", std::move(result));
}

InstallResult install_nodejs(const NodeInstall& plan) { return run_here(install_nodejs_awaited(plan)); }

asio::awaitable<InstallResult> install_openclaw_awaited() {
  k_log.info("[安装OpenClaw] 开始安装 OpenClaw...");
  k_log.info("[安装OpenClaw] 检测到操作系统: {}", os_name());
  k_log.info("[安装OpenClaw] 使用 Unix 安装方式 (npm)...");
  // A fresh install always targets npm_install_prefix. Update and uninstall use installed_prefix
  // to reach the existing copy.
  const std::string prefix = co_await npm_install_prefix_awaited();
  k_log.info("[安装OpenClaw] 安装位置: {}", prefix);
  InstallResult result;
  auto run = co_await bash_awaited(openclaw_install_script(supported_openclaw_versions(), prefix),
                                   shell::child_timeout::install);
  if (!run) {
    result = failed("OpenClaw 安装失败", run.error());
  } else if (const auto version = co_await installed_openclaw_version_awaited()) {
    result = ok(fmt::format("OpenClaw 安装成功！{}\n{}", supported_note(), *run));
  } else {
    result = failed("OpenClaw 安装失败", "安装脚本已执行，但 openclaw --version 没有回答\n" + *run);
  }
  co_return logged("[安装OpenClaw]", "安装成功", "安装失败", std::move(result));
}

InstallResult install_openclaw() { return run_here(install_openclaw_awaited()); }

asio::awaitable<InstallResult> update_openclaw_awaited() {
  k_log.info("[更新OpenClaw] 开始更新 OpenClaw...");
  // Ends before any script runs while the gateway still holds its port.
  if (auto running = co_await stop_gateway_first("[更新OpenClaw]")) {
    co_return logged("[更新OpenClaw]", "更新成功", "更新失败", failed("OpenClaw 更新失败", *running));
  }
  k_log.info("[更新OpenClaw] 使用 Unix 更新方式 (npm)...");
  // The release the update must end on, when npm can tell.
  const auto target = co_await newest_supported_openclaw_awaited();
  InstallResult result;
  const std::string prefix = co_await installed_prefix();
  auto run = co_await bash_awaited(openclaw_update_script(supported_openclaw_versions(), prefix),
                                   shell::child_timeout::install);
  if (!run) {
    result = failed("OpenClaw 更新失败", run.error());
  } else {
    const auto version = co_await installed_openclaw_version_awaited();
    if (!version) {
      result = failed("OpenClaw 更新失败", "更新脚本已执行，但 openclaw --version 没有回答\n" + *run);
    } else if (target && is_older(*version, *target)) {
      result = failed("OpenClaw 更新失败",
                      fmt::format("更新脚本已执行，但 OpenClaw 仍是 {}（应为 {}）\n{}", *version, *target, *run));
    } else {
      result = ok(fmt::format("OpenClaw 已更新！{}\n{}", supported_note(), *run));
    }
  }
  co_return logged("[更新OpenClaw]", "更新成功", "更新失败", std::move(result));
}

InstallResult update_openclaw() { return run_here(update_openclaw_awaited()); }

asio::awaitable<InstallResult> uninstall_openclaw_awaited() {
  k_log.info("[卸载OpenClaw] 开始卸载 OpenClaw...");
  k_log.info("[卸载OpenClaw] 检测到操作系统: {}", os_name());
  if (auto running = co_await stop_gateway_first("[卸载OpenClaw]")) {
    co_return logged("[卸载OpenClaw]", "卸载成功", "卸载失败", failed("OpenClaw 卸载失败", *running));
  }
  k_log.info("[卸载OpenClaw] 使用 Unix 卸载方式 (npm)...");
  InstallResult result;
  const std::string prefix = co_await installed_prefix();
  auto run = co_await bash_awaited(openclaw_uninstall_script(prefix), shell::child_timeout::install);
  if (!run) {
    result = failed("OpenClaw 卸载失败", run.error());
  } else {
    // The script exits non-zero while an openclaw command remains, so reaching here means it is
    // gone.
    result = ok("OpenClaw 已成功卸载！" + *run);
  }
  co_return logged("[卸载OpenClaw]", "卸载成功", "卸载失败", std::move(result));
}

InstallResult uninstall_openclaw() { return run_here(uninstall_openclaw_awaited()); }

asio::awaitable<InstallResult> init_openclaw_config_awaited() {
  const std::string home = openclaw_dir();
  k_log.info("[初始化配置] 开始初始化 OpenClaw 配置...");
  k_log.info("[初始化配置] 配置目录: {}", home);
  k_log.info("[初始化配置] 创建配置目录...");
  // Creates the top folder first, then each subfolder. The first failure returns, and folders
  // already made are left in place.
  if (auto made = platform::real_file_system().make_private_dir(home); !made) {
    k_log.error("[初始化配置] ✗ 创建配置目录失败: {}", made.error().text);
    co_return failed("创建配置目录失败", made.error().text);
  }
  for (const char* sub : k_config_subfolders) {
    k_log.info("[初始化配置] 创建子目录: {}", sub);
    if (auto made = platform::real_file_system().make_private_dir(home + "/" + sub); !made) {
      k_log.error("[初始化配置] ✗ 创建目录失败: {} - {}", sub, made.error().text);
      co_return failed(fmt::format("创建目录失败: {}", sub), made.error().text);
    }
  }
  k_log.info("[初始化配置] 执行: openclaw config set gateway.mode local");
  std::vector<std::string> args;
  args.emplace_back("config");
  args.emplace_back("set");
  args.emplace_back("gateway.mode");
  args.emplace_back("local");
  auto run = co_await openclaw_awaited(std::move(args));
  if (!run) {
    k_log.error("[初始化配置] ✗ 配置初始化失败: {}", run.error());
    co_return failed("配置初始化失败", run.error());
  }
  k_log.info("[初始化配置] ✓ 配置初始化成功");
  // The command's output is kept only in the debug log.
  k_log.debug("[初始化配置] 命令输出: {}", *run);
  co_return ok("配置初始化成功！");
}

InstallResult init_openclaw_config() { return run_here(init_openclaw_config_awaited()); }

std::optional<std::string> find_terminal() {
  // An unset PATH is searched as empty, so no terminal is found.
  const auto path = platform::get_env("PATH").value_or("");
  for (const auto& candidate : known_terminals()) {
    if (platform::find_on_path(candidate, path)) return candidate;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> open_script_in_terminal(const std::string& script, const std::string& name) {
  const std::optional<std::string> terminal = find_terminal();
  if (!terminal) {
    return std::unexpected(
        std::string("启动安装终端失败: 找不到终端程序，请先安装其中之一: x-terminal-emulator、gnome-terminal、konsole、"
                    "xfce4-terminal 或 xterm（例如 sudo apt-get install xterm）"));
  }

  auto& files = platform::real_file_system();
  // The terminal script's trap deletes this folder when the window's script ends.
  auto dir = files.make_temp_dir("tarnwick-install-");
  if (!dir) return std::unexpected("创建临时脚本失败: " + dir.error().text);
  // For example, name "install-nodejs" gives "<dir>/install-nodejs.sh".
  const std::string file = *dir + "/" + name + ".sh";
  if (auto written = files.write_file_with_parents(file, script, {.new_file_mode = 0700}); !written) {
    return std::unexpected("创建临时脚本失败: " + written.error().text);
  }

  platform::SpawnSpec launch;
  const auto command = terminal_command(*terminal, file);
  launch.program = command.front();
  launch.args.assign(command.begin() + 1, command.end());
  // A new session, with output sent to /dev/null, keeps the window apart from this program's
  // session and streams.
  launch.new_session = true;
  launch.stdout_file = "/dev/null";
  launch.stderr_file = "/dev/null";
  auto child = platform::spawn(launch);
  if (!child) return std::unexpected("启动安装终端失败: " + child.error().text);
  // Not awaited: a watch reaps it whenever the user closes it.
  platform::ChildWatch::start(child->pid);
  k_log.info("[环境检查] 已用 {} 打开终端: {}", *terminal, file);
  // Returns the terminal's name; open_install_terminal replies with its own text instead.
  return *terminal;
}

std::expected<std::string, std::string> open_install_terminal(const std::string& install_type) {
  std::string script;
  std::string answer;
  if (install_type == "openclaw") {
    // Uses npm_install_prefix, the same place install_openclaw_awaited installs to.
    script = openclaw_terminal_script(supported_openclaw_versions(), npm_install_prefix());
    answer = "已打开安装终端";
  } else if (install_type == "nodejs") {
    script = nodejs_terminal_script(default_node_repository(),
                                    platform::running_as_root() ? RootRoute::already_root : RootRoute::terminal);
    answer = "已打开安装终端，请在弹出的终端窗口中完成 Node.js 安装，安装完成后重启 Tarnwick";
  } else {
    return std::unexpected(fmt::format("未知的安装类型: {}", quoted_value(install_type)));
  }

  // The script file is named "install-openclaw.sh" or "install-nodejs.sh".
  if (auto opened = open_script_in_terminal(script, "install-" + install_type); !opened) {
    return std::unexpected(opened.error());
  }
  return answer;
}

}  // namespace tarnwick::environment
