/*
 * Stops the gateway in up to three rounds. Each process listening on the port, counted once, is
 * signalled politely, then there is a 2 s pause. Any still listening are signalled with force,
 * then there is a 1 s pause. The reply is an error only if listeners remain after that.
 */
#include "gateway/service_stop.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/ports.h"
#include "platform/process_info.h"
#include "protocol/gateway_port.h"
#include "util/log.h"

namespace tarnwick::gateway {

using dispatch::AwaitedReply;
using dispatch::pause;
using home::k_gateway_port;

namespace {

constexpr log::Logger k_log("tarnwick::commands::service");

// The processes that listen on the gateway's port, each once: a gateway that
// listens on 127.0.0.1 and on ::1 holds two listeners, and is asked to end once.
std::vector<std::uint32_t> listeners() {
  std::vector<std::uint32_t> pids;
  for (const auto pid : platform::listening_pids(k_gateway_port)) {
    // Linear search keeps first-seen order, so [7, 7, 9] becomes [7, 9].
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  }
  return pids;
}

}  // namespace

// For example, {1234, 5678} gives "[1234, 5678]".
std::string pid_list_text(const std::vector<std::uint32_t>& pids) { return fmt::format("[{}]", fmt::join(pids, ", ")); }

void kill_process(std::uint32_t pid, bool force) {
  k_log.info("[服务] 杀死进程 PID: {}, force: {}", pid, force);
  platform::signal_process_and_group(pid, force);
}

AwaitedReply stop_service() {
  using std::chrono::milliseconds;
  k_log.info("[服务] 停止服务...");
  auto pids = listeners();
  if (pids.empty()) {
    k_log.info("[服务] 端口 {} 无进程监听，服务未运行", k_gateway_port);
    co_return Json("服务未在运行");
  }
  k_log.info("[服务] 发现 {} 个进程监听端口 {}: {}", pids.size(), k_gateway_port, pid_list_text(pids));
  // Every distinct listener is signalled before the single shared pause, not with one pause each.
  for (const auto pid : pids) kill_process(pid, false);
  co_await pause(milliseconds(2000));

  // The port is listed again rather than reusing the old pids, so only processes still listening
  // are forced.
  pids = listeners();
  if (pids.empty()) {
    k_log.info("[服务] ✓ 已停止");
    co_return Json("服务已停止");
  }
  k_log.info("[服务] 仍有 {} 个进程存活，强制终止...", pids.size());
  for (const auto pid : pids) kill_process(pid, true);
  co_await pause(milliseconds(1000));

  pids = listeners();
  if (pids.empty()) {
    k_log.info("[服务] ✓ 已强制停止");
    co_return Json("服务已停止");
  }
  co_return std::unexpected(fmt::format("无法停止服务，仍有进程: {}", pid_list_text(pids)));
}

}  // namespace tarnwick::gateway
