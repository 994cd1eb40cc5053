#pragma once
// The runners as coroutines: the child's pipes and exit are awaited on the
// worker pool (platform::run_awaited), so a slow tool holds no worker while it
// runs. Each kind of tool has a time-out of its own, after which its whole
// process group is ended and the run fails with `timed_out_text`.
#include "util/awaitable.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async_child.h"
#include "shell/runners.h"

namespace tarnwick::shell {

namespace child_timeout {
using std::chrono::seconds;
// An OpenClaw command: a query, an edit, a channel test, a job run.
inline constexpr seconds openclaw{300};
// OpenClaw's check of a configuration document (`openclaw config validate`),
// which an edit of openclaw.json waits for, and every other edit behind it:
// about 2 s warm, up to about 30 s on a cold start of two busy cores.
inline constexpr seconds validation{60};
// A tool asked for its version (`node --version`, `openclaw --version`).
inline constexpr seconds version_query{30};
// A question to a package registry (`npm view`): a network that never answers ends here.
inline constexpr seconds registry_query{30};
// A shell line or script of the installers and checks.
inline constexpr seconds shell_line{300};
// An installation: npm installs, a skill from the registry.
inline constexpr seconds install{900};
}  // namespace child_timeout

// "{what} 超时 ({n} 秒)，已结束其进程组".
std::string timed_out_text(std::string_view what, std::chrono::milliseconds timeout);

// As run_openclaw, run_cmd, run_powershell, run_bash and node_version (same
// texts), awaited.
boost::asio::awaitable<RunResult> openclaw_awaited(std::vector<std::string> args,
                                                   std::chrono::milliseconds timeout = child_timeout::openclaw,
                                                   std::vector<platform::EnvChange> extra_env = {});
boost::asio::awaitable<RunResult> cmd_awaited(std::string line,
                                              std::chrono::milliseconds timeout = child_timeout::shell_line);
boost::asio::awaitable<RunResult> powershell_awaited(std::string script,
                                                     std::chrono::milliseconds timeout = child_timeout::shell_line);
boost::asio::awaitable<RunResult> bash_awaited(std::string script,
                                               std::chrono::milliseconds timeout = child_timeout::shell_line);
boost::asio::awaitable<RunResult> node_version_awaited();

// Runs an awaited body to its end on a private event loop of the calling
// thread: the blocking forms, for callers that are not coroutines yet.
template <typename T>
T run_here(boost::asio::awaitable<T> body) {
  boost::asio::io_context loop;
  auto done = boost::asio::co_spawn(loop, std::move(body), boost::asio::use_future);
  loop.run();
  return done.get();
}

}  // namespace tarnwick::shell
