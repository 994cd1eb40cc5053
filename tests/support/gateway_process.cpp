/*
 * Starts and ends a real openclaw gateway child process for tests. start forks a child that moves
 * into its own process group, sends its output to a per-port log in the home, sets PATH and drops
 * OPENCLAW_GATEWAY_TOKEN before exec. The parent then polls until either the child has exited or
 * /healthz answers 200. stop sends SIGTERM, sends SIGKILL if the child is still alive after 10 s,
 * and then waits until the port refuses connections. m_pid is -1 whenever no child is known.
 */
#include "support/gateway_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "home/paths.h"
#include "platform/ports.h"
#include "support/scratch.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// Polls every 50 ms and gives false only once the deadline has passed with done still false.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace

Json test_gateway_config(const std::string& token, const Json& extra) {
  Json config = {
      {"gateway", {{"mode", "local"}, {"bind", "loopback"}, {"auth", {{"mode", "token"}, {"token", token}}}}},
      {"discovery", {{"mdns", {{"mode", "off"}}}}},
      {"update", {{"checkOnStart", false}}}};
  config.merge_patch(extra);
  return config;
}

std::uint16_t free_test_port() {
  // Static and seeded from the process id, so calls advance through the range; process id 4321
  // starts at 18921.
  static unsigned next = static_cast<unsigned>(::getpid()) % 100;
  for (int tries = 0; tries < 100; ++tries) {
    const auto port = static_cast<std::uint16_t>(18900 + (next++ % 100));
    // A port counts as free when a connect to it fails within 100 ms.
    if (!platform::connect_loopback(port, 100ms)) return port;
  }
  // Reached only when all 100 ports answered.
  return 18999;
}

std::optional<std::string> GatewayProcess::start(const std::optional<std::string>& token_flag) {
  const auto openclaw = home::find_openclaw();
  if (!openclaw) return "openclaw is not installed in the scratch home";
  std::vector<std::string> args = {*openclaw, "gateway", "--port", std::to_string(m_port)};
  if (token_flag) args.insert(args.end(), {"--token", *token_flag});
  const std::string log = (m_home / ("gateway-" + std::to_string(m_port) + ".log")).string();
  const std::string path = home::extended_path();
  m_pid = ::fork();
  if (m_pid == 0) {
    ::setpgid(0, 0);
    // If the log cannot be opened, the child keeps the parent's standard output and error.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("OPENCLAW_GATEWAY_TOKEN");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // execvp needs a null-terminated array of mutable pointers, and a.data() supplies them from
    // the child's copy of args.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (m_pid < 0) return "fork failed";
  const bool up = wait_until(
      [&] {
        int status = 0;
        // Reaps a child that has exited, so start reports its log at once instead of waiting out
        // the 90 s.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
          m_pid = -1;
          return true;
        }
        return platform::loopback_http_status(m_port, "/healthz", 500ms) == 200;
      },
      90s);
  if (m_pid < 0) return "the gateway ended at start: " + log_text();
  if (!up) return "the gateway did not answer within 90 s: " + log_text();
  return std::nullopt;
}

void GatewayProcess::stop() {
  // Returns at once when nothing was started, the fork failed or the child was already stopped, so
  // the destructor's call does nothing then.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  bool ended = wait_until([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 10s);
  if (!ended) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
  // Waits up to 10 s for the port to refuse connections, so a later gateway can bind it; the
  // result is ignored.
  wait_until([&] { return !platform::connect_loopback(m_port, 100ms); }, 10s);
}

std::string GatewayProcess::log_text() const {
  return read_text(m_home / ("gateway-" + std::to_string(m_port) + ".log"));
}

}  // namespace tarnwick::testing
