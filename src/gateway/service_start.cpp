#include "gateway/service_start.h"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>

#include <exception>
#include <filesystem>
#include <mutex>

#include "config/document.h"
#include "config/gateway_token.h"
#include "gateway/service_status.h"
#include "gateway/service_stop.h"
#include "gateway/user_env.h"
#include "home/paths.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/ports.h"
#include "platform/process_info.h"
#include "protocol/gateway_port.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::gateway {

using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::pause;
using home::extended_path;
using home::find_openclaw;
using home::k_gateway_port;
using home::openclaw_dir;
using protocol::probe_gateway_port;

namespace {

constexpr log::Logger k_log("tarnwick::commands::service");
constexpr log::Logger k_shell_log("tarnwick::utils::shell");

constexpr std::string_view k_not_installed = "找不到 openclaw 命令，请先通过 npm install -g openclaw 安装";

// True exactly while a start runs, its wait after the answer included.
std::mutex g_service_starting_mutex;
bool SERVICE_STARTING = false;

std::string logs_dir() { return openclaw_dir() + "/logs"; }

// A log file the gateway can append to. One that cannot be opened sends the
// stream nowhere: our own streams would tie the gateway, which outlives us, to
// whatever reads our output (a closed terminal or pipe ends it by SIGPIPE).
std::filesystem::path output_file(const std::string& path) {
  if (!platform::real_file_system().ensure_appendable(path)) return "/dev/null";
  return path;
}

// The checks before a start; the texts of those that fail, in order.
std::vector<std::string> failed_prechecks() {
  std::vector<std::string> failed;
  if (!find_openclaw()) failed.emplace_back(k_not_installed);
  if (probe_gateway_port()) failed.push_back(fmt::format("端口 {} 已被其他程序占用", k_gateway_port));
  const auto path = platform::get_env("PATH");
  if (!path || !is_valid_utf8(*path)) failed.emplace_back("PATH 环境变量未设置");
  // Only whether node can be started counts: its output and exit code do not.
  // It is looked up on the PATH the gateway itself will get.
  if (!platform::run_captured({"node", {"--version"}, {{"PATH", extended_path()}}})) {
    failed.emplace_back("找不到 Node.js，请确保已安装 Node.js");
  }
  return failed;
}

std::string err_log_path() { return logs_dir() + "/gateway.err.log"; }

// The listener on the port that is the process we started, or one of its
// process group (the gateway it became); our own processes are always readable.
std::optional<std::uint32_t> our_listener(const std::vector<std::uint32_t>& holders, pid_t started) {
  const auto ours = static_cast<std::uint32_t>(started);
  for (const std::uint32_t pid : holders) {
    if (pid == ours || platform::process_group_of(pid) == ours) return pid;
  }
  return std::nullopt;
}

// The folder of OpenClaw's gateway locks: Node's os.tmpdir() and the user id.
std::string gateway_lock_dir() {
  std::string base = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    if (auto v = platform::get_env(name); v && !v->empty()) {
      base = std::move(*v);
      break;
    }
  }
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  return fmt::format("{}/openclaw-{}", base, platform::user_id());
}

// Whether the port's listener is the gateway of our own agent home (started by another
// window of ours, or by hand): the one that holds OpenClaw's gateway lock for
// our openclaw.json (a lock "gateway.<hash>.lock" naming its pid and config path).
bool is_agent_home_gateway(const std::vector<std::uint32_t>& holders) {
  if (holders.empty()) return false;
  const std::uint32_t pid = holders.front();
  auto& files = platform::real_file_system();
  const auto ours = files.written_path(home::config_file_path());
  if (!ours) return false;
  const std::string dir = gateway_lock_dir();
  for (const auto& name : files.list_dir(dir)) {
    if (!name.starts_with("gateway.") || !name.ends_with(".lock")) continue;
    const auto text = files.read(dir + "/" + name, 64 * 1024);
    if (!text) continue;
    const auto lock = try_parse_json<Json>(*text);
    if (!lock || !lock->is_object()) continue;
    const auto holder = lock->find("pid");
    const auto config = lock->find("configPath");
    if (holder == lock->end() || !holder->is_number_unsigned() || holder->get<std::uint64_t>() != pid) continue;
    if (config == lock->end() || !config->is_string()) continue;
    if (const auto theirs = files.written_path(config->get<std::string>()); theirs && *theirs == *ours) return true;
  }
  return false;
}

CommandReply already_running() {
  k_log.info("[服务] 服务已在运行中");
  return std::unexpected(std::string("服务已在运行中"));
}

// A start whose port another program holds: who it is, and where our gateway
// said why it did not listen.
std::string port_taken_text(const std::vector<std::uint32_t>& holders) {
  std::string holder = "无法识别占用端口的进程";
  if (!holders.empty()) {
    holder = fmt::format("PID: {}", holders.front());
    if (const auto line = platform::process_command_line(holders.front())) holder += fmt::format("，{}", *line);
  }
  return fmt::format("服务启动失败：端口 {} 已被其他程序占用（{}），启动的 Gateway 未能监听，请查看其错误日志: {}",
                     k_gateway_port, holder, err_log_path());
}

// The started child, and how it ended once it has.
struct GatewayWait {
  StartedGateway started;
  std::optional<std::string> exit_text;
};

// What the wait for the port came to.
struct WaitOutcome {
  enum class Kind { ours, already_running, stranger, none } kind = Kind::none;
  int attempt = 0;
  std::uint32_t pid = 0;
  std::vector<std::uint32_t> holders;
};

// Attempts `first` to `last`: a pause, then a probe of the port, until our
// gateway listens or another program holds the port while ours has ended.
// With `until_ended`, a child that has ended and left the port closed ends the
// wait as well.
boost::asio::awaitable<WaitOutcome> wait_for_listener(GatewayWait& wait, int first, int last,
                                                      std::chrono::milliseconds step, bool until_ended) {
  for (int attempt = first; attempt <= last; ++attempt) {
    if (!wait.exit_text) {
      if (const auto status = wait.started.watch->exit_status()) {
        wait.exit_text = platform::exit_status_text(*status);
        k_log.warn("[服务] 包装外壳进程已退出: {}", *wait.exit_text);
      }
    }
    co_await pause(step);
    const auto waited_ms = attempt * step.count();
    if (!probe_gateway_port()) {
      if (until_ended && wait.exit_text) co_return WaitOutcome{WaitOutcome::Kind::none, attempt, 0, {}};
      if (attempt % 6 == 0) k_log.debug("[服务] 等待中... ({} 毫秒)", waited_ms);
      continue;
    }
    // Only our own gateway listening is a start: another program may have
    // taken the port after the checks, and ours then ends on "already listening".
    auto holders = platform::listening_pids(k_gateway_port);
    if (const auto pid = our_listener(holders, wait.started.pid)) {
      co_return WaitOutcome{WaitOutcome::Kind::ours, attempt, *pid, {}};
    }
    // Our agent home's gateway, started meanwhile by another window of ours:
    // ours cannot listen beside it and gives up by itself.
    if (is_agent_home_gateway(holders)) {
      co_return WaitOutcome{WaitOutcome::Kind::already_running, attempt, holders.front(), {}};
    }
    if (wait.exit_text || wait.started.watch->exit_status()) {
      co_return WaitOutcome{WaitOutcome::Kind::stranger, attempt, 0, std::move(holders)};
    }
    if (attempt % 6 == 0) k_log.debug("[服务] 端口已被占用，等待启动的进程... ({} 毫秒)", waited_ms);
  }
  co_return WaitOutcome{};
}

// After the answer "still starting": the wait goes on, holding the start
// guard, up to the last attempt. Only the log tells how it ended; the status
// shows the gateway once it listens. The child is left running in every case.
boost::asio::awaitable<void> finish_late_start(StartGuard guard, std::shared_ptr<GatewayWait> wait, StartWaits waits) {
  const WaitOutcome late =
      co_await wait_for_listener(*wait, waits.answer_attempts + 1, waits.last_attempt, waits.step, true);
  switch (late.kind) {
    case WaitOutcome::Kind::ours:
      k_log.info("[服务] ✓ 启动成功 ({} 毫秒), PID: {}", late.attempt * waits.step.count(), late.pid);
      break;
    case WaitOutcome::Kind::already_running:
      k_log.info("[服务] 服务已在运行中");
      break;
    case WaitOutcome::Kind::stranger:
      k_log.warn("[服务] ✗ {}", port_taken_text(late.holders));
      break;
    case WaitOutcome::Kind::none:
      k_log.info("[服务] 等待超时，端口仍未监听");
      if (wait->exit_text) {
        k_log.warn("[服务] ✗ 服务启动失败，进程意外早退 (退出码: {})", *wait->exit_text);
      } else {
        k_log.warn("[服务] ✗ 服务启动超时（{}秒），端口仍未可用，请检查 openclaw 日志",
                   waits.last_attempt * waits.step.count() / 1000);
      }
      break;
  }
  guard.release();
}

AwaitedReply start_procedure(StartGuard& guard, StartWaits waits) {
  k_log.info("[服务] 启动服务...");
  if (const auto failed = failed_prechecks(); !failed.empty()) {
    const std::string joined = fmt::format("{}", fmt::join(failed, "; "));
    k_log.warn("[服务] 环境预检查失败: {}", joined);
    co_return std::unexpected(fmt::format("启动前检查失败: {}", joined));
  }
  if (query_service_status().running) co_return already_running();
  const auto openclaw = find_openclaw();
  if (!openclaw) {
    k_log.info("[服务] 找不到 openclaw 命令");
    co_return std::unexpected(std::string(k_not_installed));
  }
  k_log.info("[服务] openclaw 路径: {}", *openclaw);
  k_log.info("[服务] 后台启动 gateway...");
  // The token is read (or made) under the document's lock, awaited, so that a
  // validated edit in progress holds no worker of ours meanwhile.
  std::optional<std::expected<StartedGateway, std::string>> spawned;
  {
    auto lock = co_await config::lock_openclaw_config_awaited();
    auto here = lock.here();
    spawned = spawn_gateway();
  }
  auto& started = *spawned;
  if (!started) co_return std::unexpected(fmt::format("启动服务失败: {}", started.error()));

  k_log.info("[服务] 等待端口 {} 开始监听...", k_gateway_port);
  auto wait = std::make_shared<GatewayWait>(GatewayWait{std::move(*started), std::nullopt});
  const WaitOutcome outcome = co_await wait_for_listener(*wait, 1, waits.answer_attempts, waits.step, false);
  if (outcome.kind == WaitOutcome::Kind::ours) {
    k_log.info("[服务] ✓ 启动成功 ({} 毫秒), PID: {}", outcome.attempt * waits.step.count(), outcome.pid);
    co_return Json(fmt::format("服务已启动，PID: {}", outcome.pid));
  }
  if (outcome.kind == WaitOutcome::Kind::already_running) co_return already_running();
  if (outcome.kind == WaitOutcome::Kind::stranger) {
    const std::string text = port_taken_text(outcome.holders);
    k_log.warn("[服务] ✗ {}", text);
    co_return std::unexpected(text);
  }
  k_log.info("[服务] 等待超时，端口仍未监听");
  if (probe_gateway_port()) {
    const auto holders = platform::listening_pids(k_gateway_port);
    if (is_agent_home_gateway(holders)) co_return already_running();
    co_return std::unexpected(port_taken_text(holders));
  }
  // The child is left running either way; its watch reaps it whenever it ends.
  if (!wait->exit_text) {
    if (const auto status = wait->started.watch->exit_status()) wait->exit_text = platform::exit_status_text(*status);
  }
  if (wait->exit_text)
    co_return std::unexpected(fmt::format("服务启动失败，进程意外早退 (退出码: {})", *wait->exit_text));
  // Our child still runs: a gateway whose channels first try the network can
  // take longer than the answer's wait. It is still starting, not failed.
  const auto answer_seconds = waits.answer_attempts * waits.step.count() / 1000;
  k_log.info("[服务] 网关进程仍在运行 (PID: {})，继续等待端口监听，最长 {} 秒", wait->started.pid,
             waits.last_attempt * waits.step.count() / 1000);
  boost::asio::co_spawn(co_await boost::asio::this_coro::executor, finish_late_start(std::move(guard), wait, waits),
                        [](const std::exception_ptr& error) {
                          if (error) k_log.error("[服务] 等待网关监听时出错");
                        });
  co_return Json(fmt::format(
      "服务仍在启动中：{} 秒内端口 {} 尚未开始监听，网关进程 (PID: {}) 仍在运行；开始监听后状态将显示为运行中",
      answer_seconds, k_gateway_port, wait->started.pid));
}

}  // namespace

std::optional<StartGuard> StartGuard::try_take() {
  std::lock_guard lock(g_service_starting_mutex);
  if (SERVICE_STARTING) return std::nullopt;
  SERVICE_STARTING = true;
  return StartGuard();
}

StartGuard::StartGuard(StartGuard&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}

StartGuard::~StartGuard() { release(); }

void StartGuard::release() {
  if (!m_held) return;
  m_held = false;
  std::lock_guard lock(g_service_starting_mutex);
  SERVICE_STARTING = false;
}

platform::SpawnSpec gateway_spawn_spec(const std::string& openclaw, const std::string& token) {
  platform::SpawnSpec launch;
  launch.program = openclaw;
  launch.args = {"gateway", "--port", std::to_string(k_gateway_port)};
  for (auto& [key, value] : load_user_env()) {
    if (!can_pass_env(key, value)) {
      // The value may be a secret: only the key is named.
      k_log.warn("[服务] ⚠ env 文件中的 {} 无法传给网关 (名称为空、含 = 或含空字符)，已跳过", shown_env_key(key));
      continue;
    }
    launch.env.push_back({key, value});
  }
  launch.env.push_back({"PATH", extended_path()});
  launch.env.push_back({"OPENCLAW_GATEWAY_TOKEN", token});
  launch.new_session = true;
  return launch;
}

std::expected<StartedGateway, std::string> spawn_gateway() {
  k_shell_log.info("[Shell] 后台启动 openclaw gateway...");
  const auto openclaw = find_openclaw();
  if (!openclaw) {
    k_shell_log.warn("[Shell] 找不到 openclaw 命令");
    return std::unexpected(std::string("找不到 openclaw 命令，请确保已通过 npm install -g openclaw 安装"));
  }
  k_shell_log.info("[Shell] openclaw 路径: {}", *openclaw);
  // A gateway is never started with the built-in token: without a configured
  // one, a new random token is stored first.
  TW_TRY(token, config::get_or_create_gateway_token());
  k_shell_log.info("[Shell] 使用 Gateway Token: {}...", "****");

  k_shell_log.info("[Shell] 加载用户环境变量...");
  platform::SpawnSpec launch = gateway_spawn_spec(*openclaw, token);
  k_shell_log.info("[Shell] 已加载 {} 个环境变量", launch.env.size() - 2);

  // Owner-only where we create them, the agent home among them.
  static_cast<void>(platform::real_file_system().make_private_dir(logs_dir()));
  const std::string out_log = logs_dir() + "/gateway.log";
  const std::string err_log = err_log_path();
  k_shell_log.info("[Shell] 日志输出到: {} / {}", out_log, err_log);
  launch.stdout_file = output_file(out_log);
  launch.stderr_file = output_file(err_log);

  k_shell_log.info("[Shell] 启动 gateway 进程...");
  auto child = platform::spawn(launch);
  if (!child) {
    k_shell_log.warn("[Shell] ✗ Gateway 启动失败: {}", child.error().text);
    return std::unexpected(fmt::format("启动失败 (路径: {}): {}", *openclaw, child.error().text));
  }
  k_shell_log.info("[Shell] ✓ Gateway 进程已启动, PID: {}", child->pid);
  return StartedGateway{child->pid, platform::ChildWatch::start(child->pid)};
}

AwaitedReply start_service(StartWaits waits) {
  k_log.info("[服务] 启动服务...");
  auto guard = StartGuard::try_take();
  if (!guard) {
    k_log.warn("[服务] 服务正在启动中，忽略重复请求");
    co_return std::unexpected(std::string("服务正在启动中，请稍候"));
  }
  // A start still under way when it answers takes the guard along.
  CommandReply result = co_await start_procedure(*guard, waits);
  guard->release();  // before the answer, so that a start sent after it is accepted
  co_return result;
}

AwaitedReply restart_service() {
  k_log.info("[服务] 重启服务...");
  (void)co_await stop_service();
  co_await pause(std::chrono::milliseconds(1000));
  co_return co_await start_service();
}

}  // namespace tarnwick::gateway
