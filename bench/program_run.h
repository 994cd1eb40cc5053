#pragma once
// One run of another program for the benchmarks: its time and peak memory,
// with its output thrown away and HOME set for it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "stats.h"

namespace tarnwick::bench {

struct ProgramRun {
  double ms = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

inline ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& home,
                              const std::filesystem::path& cwd = "/") {
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TARNWICK_LOG", "off", 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {millis(Clock::now() - t0), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace tarnwick::bench
