#pragma once
// What the window benchmarks read of a window program in /proc: the memory
// and CPU time of the program and of WebKit's processes below it.
#include <fmt/format.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "window/harness.h"

namespace tarnwick::bench {

// PSS shares each page among the processes that map it, so it also moves with
// what else runs on the machine; USS (the private pages alone) does not.
struct Memory {
  double pss_mib = 0;
  double uss_mib = 0;
};

inline Memory process_memory(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string key;
  long value = 0;
  Memory m;
  while (in >> key) {
    if (key == "Pss:" || key == "Private_Clean:" || key == "Private_Dirty:") {
      in >> value;
      (key == "Pss:" ? m.pss_mib : m.uss_mib) += static_cast<double>(value) / 1024.0;
    }
    in.ignore(1 << 20, '\n');
  }
  return m;
}

// WebKit's helper processes and their sandbox launchers; children that the
// program's commands run (node, openclaw) are not the window's memory.
inline bool is_webkit_process(pid_t pid) {
  const std::string comm = tarnwick::testing::process_name(pid);
  return comm.starts_with("WebKit") || comm == "bwrap" || comm == "xdg-dbus-proxy";
}

// The program and WebKit's processes below it.
inline std::vector<pid_t> window_processes(pid_t program) {
  std::vector<pid_t> out;
  for (pid_t p : tarnwick::testing::descendants(program)) {
    if (p == program || is_webkit_process(p)) out.push_back(p);
  }
  return out;
}

inline Memory window_memory(pid_t program) {
  Memory sum;
  for (pid_t p : window_processes(program)) {
    const Memory m = process_memory(p);
    sum.pss_mib += m.pss_mib;
    sum.uss_mib += m.uss_mib;
  }
  return sum;
}

struct CpuSeconds {
  double own = 0;       // user and system time
  double children = 0;  // of its children that it has reaped
};

inline CpuSeconds process_cpu(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // From the state on: utime is the 12th field, stime, cutime and cstime follow.
  if (fields.size() < 15) return {};
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {static_cast<double>(std::stoll(fields[11]) + std::stoll(fields[12])) / tick,
          static_cast<double>(std::stoll(fields[13]) + std::stoll(fields[14])) / tick};
}

// The CPU time of the window's processes, and of the children the program reaped.
inline CpuSeconds window_cpu(pid_t program) {
  CpuSeconds sum;
  for (pid_t p : window_processes(program)) sum.own += process_cpu(p).own;
  sum.children = process_cpu(program).children;
  return sum;
}

}  // namespace tarnwick::bench
