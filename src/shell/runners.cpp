/*
 * Runs child processes and turns their results into RunResult texts. Every runner goes through
 * `run`, which waits for the child up to a time-out and decodes both output streams as lossy
 * UTF-8. The shell-line runners then share run_shell_line's success and failure rule, while
 * openclaw_awaited builds its own environment and joins both streams on failure. Each blocking
 * function hands its awaited twin to run_here.
 */
#include "shell/runners.h"

#include <fmt/format.h>

#include "home/paths.h"
#include "shell/awaited_runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::shell {
namespace {

constexpr log::Logger k_log("tarnwick::utils::shell");

namespace asio = boost::asio;
using std::chrono::milliseconds;

// A finished child, with both streams already decoded to valid UTF-8.
struct Decoded {
  platform::ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
};

asio::awaitable<std::expected<Decoded, platform::SysError>> run(platform::SpawnSpec launch, milliseconds timeout) {
  TW_CO_TRY(r, co_await platform::run_awaited(std::move(launch), timeout));
  co_return Decoded{r.status, decode_utf8_lossy(r.out), decode_utf8_lossy(r.err), r.timed_out};
}

// (Built outside the coroutines: GCC 12 mishandles an initializer list inside one.)
platform::SpawnSpec node_version_spec() { return {"node", {"--version"}, {{"PATH", home::extended_path()}}}; }

std::string failed_exit_text(const platform::ExitStatus& status) {
  return "Command failed with exit code: " + exit_code_option_text(status);
}

// Whether standard output may stand in for an empty standard error in a failure text.
enum class OutputOnFailure { report, ignore };

// The rule of run_cmd, run_powershell and run_bash: trimmed standard output on
// success; on failure the trimmed standard error, else (where the runner says
// so) the trimmed standard output, else the exit-code text.
asio::awaitable<RunResult> run_shell_line(std::string program, std::vector<std::string> args, OutputOnFailure output,
                                          milliseconds timeout) {
  platform::SpawnSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  auto r = co_await run(std::move(spec), timeout);
  // A launch failure, such as "program not found", becomes its own error text.
  if (!r) co_return std::unexpected(r.error().text);
  // A timed-out child reports the time-out, not its exit status.
  if (r->timed_out) co_return std::unexpected(timed_out_text("命令", timeout));
  if (r->status.success()) co_return trimmed(r->out);
  // Example: `printf a; printf b >&2; exit 2` fails with "b", because non-empty stderr wins.
  // `printf a; exit 2` gives "a" under report and "Command failed with exit code: Some(2)" under
  // ignore.
  if (auto e = trimmed(r->err); !e.empty()) co_return std::unexpected(e);
  if (output == OutputOnFailure::report) {
    if (auto o = trimmed(r->out); !o.empty()) co_return std::unexpected(o);
  }
  co_return std::unexpected(failed_exit_text(r->status));
}

}  // namespace

std::string exit_code_option_text(const platform::ExitStatus& status) {
  // A signal wins over any code; otherwise some_or_none formats the optional code.
  if (status.signal) return fmt::format("None (signal {})", *status.signal);
  return some_or_none(status.code);
}

// Each element goes through debug_quoted; an empty list yields "[]".
std::string debug_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) out += ", ";
    out += debug_quoted(args[i]);
  }
  return out + "]";
}

std::vector<platform::EnvChange> openclaw_environment() {
  // The gateway admits only the token it was started with, so OpenClaw's
  // commands that talk to it get the configured token (the fallback only when
  // none is configured).
  return {{"OPENCLAW_GATEWAY_TOKEN", home::gateway_token()}, {"PATH", home::extended_path()}};
}

std::string timed_out_text(std::string_view what, milliseconds timeout) {
  // The count is whole seconds, rounded down: 1500 ms shows as 1.
  return fmt::format("{} 超时 ({} 秒)，已结束其进程组", what, timeout.count() / 1000);
}

asio::awaitable<RunResult> openclaw_awaited(std::vector<std::string> args, milliseconds timeout,
                                            std::vector<platform::EnvChange> extra_env) {
  k_log.debug("[Shell] 执行 openclaw 命令: {}", debug_list(args));
  // The launcher is located before anything is spawned, so a missing one gives the install hint
  // rather than a spawn error.
  const auto located = home::find_openclaw();
  if (!located) {
    k_log.warn("[Shell] 找不到 openclaw 命令");
    co_return std::unexpected(std::string("找不到 openclaw 命令，请确保已通过 npm install -g openclaw 安装"));
  }
  k_log.debug("[Shell] openclaw 路径: {}", *located);
  auto env = openclaw_environment();
  // env[1] is the PATH entry, by the order in which openclaw_environment returns its entries.
  k_log.debug("[Shell] 扩展 PATH: {}", env[1].value.value_or(""));
  // The caller's extra variables are appended after the token and PATH entries.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // OpenClaw's launcher here is a script run directly with the arguments as
  // they are; no shell stands between.
  platform::SpawnSpec spec;
  spec.program = *located;
  spec.args = std::move(args);
  spec.env = std::move(env);
  auto r = co_await run(std::move(spec), timeout);
  if (!r) {
    k_log.warn("[Shell] 执行 openclaw 失败: {}", r.error().text);
    co_return std::unexpected("执行 openclaw 失败: " + r.error().text);
  }
  if (r->timed_out) {
    const std::string text = timed_out_text("执行 openclaw", timeout);
    k_log.warn("[Shell] {}", text);
    co_return std::unexpected(text);
  }
  k_log.debug("[Shell] 命令退出码: {}", exit_code_option_text(r->status));
  if (!r->status.success()) {
    k_log.debug("[Shell] 命令执行失败, stderr: {}", r->err);
    // Unlike the shell runners, a failure joins the untrimmed stdout and stderr with a newline and
    // trims the whole. "a" and "b" give "a\nb"; no output at all gives an empty error text.
    co_return std::unexpected(trimmed(r->out + "\n" + r->err));
  }
  k_log.debug("[Shell] 命令执行成功, stdout 长度: {}", r->out.size());
  // Success returns stdout as is, keeping trailing white space such as "\r\n".
  co_return std::move(r->out);
}

asio::awaitable<RunResult> cmd_awaited(std::string line, milliseconds timeout) {
  // /bin/sh receives the whole line as one argument after -c and does its own parsing.
  return run_shell_line("/bin/sh", {"-c", std::move(line)}, OutputOnFailure::report, timeout);
}

asio::awaitable<RunResult> powershell_awaited(std::string script, milliseconds timeout) {
  return run_shell_line("pwsh",
                        {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::move(script)},
                        OutputOnFailure::report, timeout);
}

asio::awaitable<RunResult> bash_awaited(std::string script, milliseconds timeout) {
  // bash failures never fall back to standard output; they go from stderr straight to the
  // exit-code text.
  return run_shell_line("bash", {"-c", std::move(script)}, OutputOnFailure::ignore, timeout);
}

asio::awaitable<RunResult> node_version_awaited() {
  // The Node.js the gateway and every other Node.js child runs.
  const milliseconds timeout = child_timeout::version_query;
  // node_version_spec puts the extended PATH into the child's environment.
  auto r = co_await run(node_version_spec(), timeout);
  if (!r) co_return std::unexpected(r.error().text);
  if (r->timed_out) co_return std::unexpected(timed_out_text("node --version", timeout));
  if (r->status.success()) co_return trimmed(r->out);
  // Failure reports only the trimmed stderr, which may be empty; there is no exit-code fallback
  // here.
  co_return std::unexpected(trimmed(r->err));
}

RunResult run_openclaw(const std::vector<std::string>& args) { return run_here(openclaw_awaited(args)); }

// The view is copied into a std::string before the coroutine starts, so the coroutine never holds
// a view into the caller's buffer.
RunResult run_cmd(std::string_view line) { return run_here(cmd_awaited(std::string(line))); }

RunResult run_powershell(std::string_view script) { return run_here(powershell_awaited(std::string(script))); }

RunResult run_bash(std::string_view script) { return run_here(bash_awaited(std::string(script))); }

RunResult node_version() { return run_here(node_version_awaited()); }

}  // namespace tarnwick::shell
