#pragma once
// Starting child processes: posix_spawn with every inherited descriptor closed,
// standard input from /dev/null, its own process group (or session), and the
// program resolved against the PATH that the child receives.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys_error.h"

namespace tarnwick::platform {

struct EnvChange {
  std::string name;
  std::optional<std::string> value;  // none: remove the variable
};

struct SpawnSpec {
  std::string program;            // a path, or a bare name searched on PATH
  std::vector<std::string> args;  // after the program name
  std::vector<EnvChange> env;     // applied over our own environment
  std::filesystem::path cwd;      // empty: our own
  bool new_session = false;       // setsid (the gateway); else its own process group
  // Output: captured through pipes unless sent to a file (opened for appending).
  std::optional<std::filesystem::path> stdout_file;
  std::optional<std::filesystem::path> stderr_file;
};

struct ExitStatus {
  int code = -1;              // the exit code when the child exited
  std::optional<int> signal;  // the signal that ended it otherwise
  bool success() const { return !signal && code == 0; }
};

// The exit status as the system writes it: "exit code: 1"; a code with its top
// bit set in hexadecimal, "exit code: 0xc0000005"; "signal: 9" for a child that
// a signal ended. (The runners write the code as an optional, "Some(1)":
// `shell::exit_code_option_text`.)
std::string exit_status_text(const ExitStatus& status);

struct Captured {
  ExitStatus status;
  std::string out;
  std::string err;
};

struct Child {
  pid_t pid = -1;
  int out_fd = -1;  // read ends of the pipes, close-on-exec; -1 when not piped
  int err_fd = -1;
};

// The PATH value the child will see (after `env` is applied).
std::optional<std::string> child_path(const SpawnSpec& launch);
// Finds a bare program name on a PATH value: empty entries are skipped, only
// executable regular files count.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value);

std::expected<Child, SysError> spawn(const SpawnSpec& launch);
// Reads both pipes to their end at once, then reaps the child.
std::expected<Captured, SysError> run_captured(const SpawnSpec& launch);
std::expected<ExitStatus, SysError> wait_child(pid_t pid);

}  // namespace tarnwick::platform
