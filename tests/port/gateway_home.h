#pragma once
// What the tests and benchmarks that start a real gateway share: the lock of
// port 18789 across programs, a scratch home set up for a local gateway that
// stays on the loopback address, and finding and ending by pid every process
// that runs with that home.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/runners.h"
#include "support/scratch.h"

namespace tarnwick::testing {

// Port 18789 for one program at a time (CTest's lock covers one test run only).
// A port belongs to a network namespace: programs in a namespace of their own
// (`unshare -n`) have a loopback and a lock of their own.
class PortLock {
 public:
  PortLock() : m_fd(::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~PortLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  static std::string path() {
    struct stat ns {};
    const std::string name = ::stat("/proc/self/ns/net", &ns) == 0 ? "-net" + std::to_string(ns.st_ino) : "";
    return "/tmp/tarnwick-gateway-port-18789" + name + ".lock";
  }
  int m_fd;
};

inline std::string proc_text(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Exists and has not ended (a zombie has ended).
inline bool alive(pid_t pid) {
  const std::string stat = proc_text(pid, "stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") Z") != 0;
}

// In /proc at all, zombies included.
inline bool in_proc(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Every process started with HOME set to `home` (their environment as they
// were started: our own setenv does not show there).
inline std::vector<pid_t> processes_with_home(const std::filesystem::path& home) {
  std::vector<pid_t> pids;
  const std::string needle = std::string("HOME=") + home.string() + '\0';
  DIR* proc = ::opendir("/proc");
  while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
    if (('\0' + proc_text(static_cast<pid_t>(pid), "environ")).find('\0' + needle) != std::string::npos) {
      pids.push_back(static_cast<pid_t>(pid));
    }
  }
  if (proc) ::closedir(proc);
  return pids;
}

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Ends, by pid, whatever still runs with that home.
inline void end_processes_with_home(const std::filesystem::path& home) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    const auto pids = processes_with_home(home);
    for (const pid_t pid : pids) {
      if (alive(pid)) ::kill(pid, sig);
    }
    if (eventually(
            [&] {
              for (const pid_t pid : pids) {
                if (alive(pid)) return false;
              }
              return true;
            },
            std::chrono::seconds(3))) {
      return;
    }
  }
}

// The scratch home's OpenClaw set for a local gateway that sends nothing off
// the loopback address. `local_mode` false leaves gateway.mode unset, which the
// gateway refuses to start with, and stores a token (a start without one would
// set the mode together with the new token).
inline std::optional<std::string> configure_gateway(bool local_mode = true) {
  std::vector<std::vector<std::string>> settings = {
      {"gateway.bind", "loopback"}, {"discovery.mdns.mode", "off"}, {"update.checkOnStart", "false"}};
  if (local_mode) {
    settings.push_back({"gateway.mode", "local"});
  } else {
    settings.push_back({"gateway.auth.token", "0123456789abcdef0123456789abcdef0123456789abcdef"});
  }
  for (const auto& kv : settings) {
    auto r = shell::run_openclaw({"config", "set", kv[0], kv[1]});
    if (!r) return "openclaw config set " + kv[0] + ": " + r.error();
  }
  return std::nullopt;
}

}  // namespace tarnwick::testing
