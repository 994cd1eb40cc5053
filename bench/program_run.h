#pragma once
// One run of another program, as the benchmarks compare ours with the tools a
// user would otherwise use: its time and peak memory, output thrown away.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stats.h"

extern char** environ;

namespace tarnwick::bench {

struct ProgramRun {
  double ms = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

// Runs `argv` with HOME set to `home` and our logging off. GNU time starts it
// and reports its peak memory: a child of this (large) benchmark would count
// the benchmark's own memory as its peak.
inline ProgramRun run_program(const std::vector<std::string>& program, const std::filesystem::path& home,
                              const std::filesystem::path& cwd = "/") {
  const std::string report = "/tmp/tarnwick-bench-rss-" + std::to_string(::getpid());
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", report};
  argv.insert(argv.end(), program.begin(), program.end());
  std::vector<std::string> env_store = {"HOME=" + home.string(), "TARNWICK_LOG=off"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "TARNWICK_LOG=", 13) != 0) env_store.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double ms = millis(Clock::now() - t0);
  long kib = 0;
  std::ifstream(report) >> kib;
  std::filesystem::remove(report);
  return {ms, kib, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace tarnwick::bench
