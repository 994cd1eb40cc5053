#include "shell/runners.h"

#include <fmt/format.h>

#include "shell/paths.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick {
namespace {

constexpr log::Logger k_log("tarnwick::utils::shell");

struct Decoded {
  platform::ExitStatus status;
  std::string out;
  std::string err;
};

std::expected<Decoded, platform::SysError> run(const platform::SpawnSpec& launch) {
  auto r = platform::run_captured(launch);
  if (!r) return std::unexpected(r.error());
  return Decoded{r->status, decode_utf8_lossy(r->out), decode_utf8_lossy(r->err)};
}

std::string failed_exit_text(const platform::ExitStatus& status) {
  return "Command failed with exit code: " + exit_code_text(status);
}

enum class OutputOnFailure { report, ignore };

// The rule of run_cmd, run_powershell and run_bash: trimmed standard output on
// success; on failure the trimmed standard error, else (where the runner says
// so) the trimmed standard output, else the exit-code text.
RunResult run_shell_line(const std::string& program, std::vector<std::string> args, OutputOnFailure output) {
  auto r = run({program, std::move(args)});
  if (!r) return std::unexpected(r.error().text);
  if (r->status.success()) return trimmed(r->out);
  if (auto e = trimmed(r->err); !e.empty()) return std::unexpected(e);
  if (output == OutputOnFailure::report) {
    if (auto o = trimmed(r->out); !o.empty()) return std::unexpected(o);
  }
  return std::unexpected(failed_exit_text(r->status));
}

}  // namespace

std::string exit_code_text(const platform::ExitStatus& status) {
  if (status.signal) return fmt::format("None (signal {})", *status.signal);
  return fmt::format("Some({})", status.code);
}

std::string debug_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) out += ", ";
    out += '"';
    for (char c : args[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

std::vector<platform::EnvChange> openclaw_environment() {
  // The gateway admits only the token it was started with, so OpenClaw's
  // commands that talk to it get the configured token (the fallback only when
  // none is configured).
  return {{"OPENCLAW_GATEWAY_TOKEN", gateway_token()}, {"PATH", extended_path()}};
}

RunResult run_openclaw(const std::vector<std::string>& args) { return run_openclaw_with_env(args, {}); }

RunResult run_openclaw_with_env(const std::vector<std::string>& args, const std::vector<platform::EnvChange>& extra_env) {
  k_log.debug("[Shell] 执行 openclaw 命令: {}", debug_list(args));
  const auto located = find_openclaw();
  if (!located) {
    k_log.warn("[Shell] 找不到 openclaw 命令");
    return std::unexpected(std::string("找不到 openclaw 命令，请确保已通过 npm install -g openclaw 安装"));
  }
  k_log.debug("[Shell] openclaw 路径: {}", *located);
  auto env = openclaw_environment();
  k_log.debug("[Shell] 扩展 PATH: {}", env[1].value.value_or(""));
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // OpenClaw's launcher here is a script run directly with the arguments as
  // they are; no shell stands between.
  auto r = run({*located, args, std::move(env)});
  if (!r) {
    k_log.warn("[Shell] 执行 openclaw 失败: {}", r.error().text);
    return std::unexpected("执行 openclaw 失败: " + r.error().text);
  }
  k_log.debug("[Shell] 命令退出码: {}", exit_code_text(r->status));
  if (!r->status.success()) {
    k_log.debug("[Shell] 命令执行失败, stderr: {}", r->err);
    return std::unexpected(trimmed(r->out + "\n" + r->err));
  }
  k_log.debug("[Shell] 命令执行成功, stdout 长度: {}", r->out.size());
  return std::move(r->out);
}

RunResult run_cmd(std::string_view line) {
  return run_shell_line("/bin/sh", {"-c", std::string(line)}, OutputOnFailure::report);
}

RunResult run_powershell(std::string_view script) {
  return run_shell_line("/bin/sh", {"-c", std::string(script)}, OutputOnFailure::report);
}

RunResult run_bash(std::string_view script) {
  return run_shell_line("bash", {"-c", std::string(script)}, OutputOnFailure::ignore);
}

RunResult node_version() {
  // The Node.js the gateway and every other Node.js child runs.
  auto r = run({"node", {"--version"}, {{"PATH", extended_path()}}});
  if (!r) return std::unexpected(r.error().text);
  if (r->status.success()) return trimmed(r->out);
  return std::unexpected(trimmed(r->err));
}

}  // namespace tarnwick
