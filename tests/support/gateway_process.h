#pragma once
// A real OpenClaw gateway for the tests of our gateway client, on a port of
// 18900-18999 (not the shared 18789): started with the scratch home's
// configuration and ended by its process id (and whatever it started, by the
// home they share).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/json.h"

namespace tarnwick::testing {

// The configuration a test gateway needs: local mode on the loopback address,
// token authentication with `token`, no discovery and no update check; `extra`
// merged over it (a model provider, for example).
Json test_gateway_config(const std::string& token, const Json& extra = Json::object());

// A free port of 18900-18999, chosen from the process id so that test programs
// running side by side start apart.
std::uint16_t free_test_port();

class GatewayProcess {
 public:
  // Does not start anything yet.
  GatewayProcess(std::filesystem::path home, std::uint16_t port) : m_home(std::move(home)), m_port(port) {}
  ~GatewayProcess() { stop(); }
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  // Starts `openclaw gateway --port <port>` (with `--token` when given) and
  // waits until its health check answers; an error text when it does not
  // within the limit. The output goes to <home>/gateway-<port>.log.
  std::optional<std::string> start(const std::optional<std::string>& token_flag = std::nullopt);
  // Ends the gateway (SIGTERM, then SIGKILL) and waits until the port is free.
  void stop();
  bool running() const { return m_pid > 0; }
  std::uint16_t port() const { return m_port; }
  std::string log_text() const;

 private:
  std::filesystem::path m_home;
  std::uint16_t m_port;
  pid_t m_pid = -1;
};

}  // namespace tarnwick::testing
