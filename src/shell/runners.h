#pragma once
// The process runners: each starts one child, waits for it up to the time-out
// of its kind of tool (`child_timeout` in awaited_runners.h; the whole process
// group is ended then) and turns its exit code and output into an output text
// or an error text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tarnwick::shell {

using RunResult = std::expected<std::string, std::string>;

// The exit code as an optional, as the runners' failures and logs write it:
// "Some(1)", or "None (signal 9)" for a child that a signal ended. (The
// gateway's start writes "exit code: 1": `platform::exit_status_text`.)
std::string exit_code_option_text(const platform::ExitStatus& status);

// The argument list as a log line: ["a", "b \"c\""].
std::string debug_list(const std::vector<std::string>& args);

// OpenClaw's command line, with the extended PATH and the gateway token in its
// environment. Untrimmed standard output on success.
RunResult run_openclaw(const std::vector<std::string>& args);
// One command line, run by /bin/sh (the place of `cmd /c`).
RunResult run_cmd(std::string_view line);
// One script through PowerShell: `pwsh` here, with the arguments of Windows
// PowerShell (no profile, non-interactive, execution policy Bypass, the script
// after -Command). Its texts are those of run_cmd.
RunResult run_powershell(std::string_view script);
RunResult run_bash(std::string_view script);
RunResult node_version();

// The environment every OpenClaw child receives.
std::vector<platform::EnvChange> openclaw_environment();

}  // namespace tarnwick::shell
