/*
 * Answers questions about the locally installed program and the gateway: its version, whether it
 * is installed, whether a port is in use, and the dashboard address. The version query is a
 * coroutine, which openclaw_version waits on through run_here. For k_health_port, port_in_use
 * calls the gateway's health method and runs the program's health command only when that call's
 * error asks for the fallback. Any other port gets a 500 ms loopback connect.
 */
#include "gateway/process_queries.h"

#include <fmt/format.h>

#include "home/paths.h"
#include "platform/ports.h"
#include "protocol/gateway_client.h"
#include "shell/awaited_runners.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/version_order.h"

namespace tarnwick::gateway {

using home::find_openclaw;
using home::gateway_token;
using home::k_gateway_port;
using shell::openclaw_awaited;
using shell::run_here;

namespace {

constexpr log::Logger k_log("tarnwick::commands::process");

// The one port checked by a health call rather than a TCP connect.
constexpr std::uint16_t k_health_port = 18790;

}  // namespace

boost::asio::awaitable<std::optional<std::string>> openclaw_version_awaited() {
  k_log.info("[进程检查] 获取 OpenClaw 版本...");
  // (Named, not braced in the co_await: GCC 12 mishandles an initializer list there.)
  std::vector<std::string> args(1, "--version");
  auto out = co_await openclaw_awaited(std::move(args), shell::child_timeout::version_query);
  if (!out) {
    k_log.debug("[进程检查] 获取版本失败: {}", out.error());
    co_return std::nullopt;
  }
  // An exit code of 0 is not enough: the answer must state a version.
  auto version = version_statement(*out);
  if (!version) {
    k_log.warn("[进程检查] openclaw --version 的输出不是版本号");
    co_return std::nullopt;
  }
  k_log.info("[进程检查] OpenClaw 版本: {}", *version);
  co_return version;
}

std::optional<std::string> openclaw_version() { return run_here(openclaw_version_awaited()); }

bool openclaw_installed() {
  k_log.info("[进程检查] 检查 OpenClaw 是否已安装...");
  const bool installed = find_openclaw().has_value();
  k_log.info("[进程检查] OpenClaw 安装状态: {}", installed ? "已安装" : "未安装");
  return installed;
}

boost::asio::awaitable<bool> port_in_use(std::uint16_t port) {
  k_log.info("[进程检查] 检查端口 {} 是否被占用...", port);
  if (port == k_health_port) {
    protocol::GatewayRequest health;
    health.method = "health";
    health.timeout = std::chrono::milliseconds(2000);
    const auto answer = co_await protocol::gateway_call(std::move(health));
    // A health check that took longer than its 2 s is a failed one, as for
    // `openclaw health --timeout 2000`.
    bool in_use = answer.has_value();
    // The command runs only when the call's error asks for the fallback; any other error counts
    // the port as free.
    if (!answer && answer.error().use_fallback()) {
      k_log.info("[进程检查] 网关连接不可用 ({}), 使用 openclaw health 检查端口 {}...", answer.error().text,
                 k_health_port);
      k_log.debug("[进程检查] 使用 openclaw health 检查端口 {}...", k_health_port);
      std::vector<std::string> args = {"health", "--timeout", "2000"};
      // The command's success alone marks the port as in use; its output is not read.
      in_use = (co_await openclaw_awaited(std::move(args))).has_value();
    } else if (!answer) {
      k_log.info("[进程检查] 网关的健康检查失败: {}", answer.error().text);
    }
    k_log.info("[进程检查] 端口 {} 状态: {}", k_health_port, in_use ? "被占用" : "空闲");
    co_return in_use;
  }
  k_log.debug("[进程检查] 使用 TCP 连接检查端口 {}...", port);
  // A connect that is refused or not done within 500 ms counts the port as free.
  const bool in_use = platform::connect_loopback(port, std::chrono::milliseconds(500)).has_value();
  if (in_use) {
    k_log.info("[进程检查] 端口 {} 被占用", port);
  } else {
    k_log.info("[进程检查] 端口 {} 空闲", port);
  }
  co_return in_use;
}

std::string openclaw_dashboard_url() {
  k_log.info("[进程检查] 极速生成控制面板 URL...");
  const std::string base = fmt::format("http://127.0.0.1:{}/chat?token=", k_gateway_port);
  // Encoded, so that a token holding "&" or "#" stays one query value.
  const std::string url = fmt::format("{}{}", base, percent_encode(gateway_token()));
  // Only the part before the token is logged, followed by stars, so the token does not reach the
  // log.
  k_log.debug("[进程检查] 生成 URL: {}****", base);
  return url;
}

}  // namespace tarnwick::gateway
