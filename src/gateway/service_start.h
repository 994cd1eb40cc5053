#pragma once
// Starting the gateway as an independent background process, and restarting it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/awaited.h"
#include "platform/child_watch.h"
#include "platform/process.h"

namespace tarnwick::gateway {

// At most one start runs in the whole program. Holding a guard is being that
// start; it lets go when destroyed, on every way out.
class StartGuard {
 public:
  static std::optional<StartGuard> try_take();
  StartGuard(StartGuard&& other) noexcept;
  StartGuard& operator=(StartGuard&&) = delete;
  ~StartGuard();
  void release();

 private:
  StartGuard() = default;
  bool m_held = true;
};

// The gateway's command line and environment: `openclaw gateway --port 18789`,
// the env file's pairs, the extended PATH and the token. The token travels in
// the environment only, never on the command line, where every local user
// could read it.
platform::SpawnSpec gateway_spawn_spec(const std::string& openclaw, const std::string& token);

struct StartedGateway {
  pid_t pid = -1;
  std::shared_ptr<platform::ChildWatch> watch;
};

// Starts the gateway with its output appended to the log files.
std::expected<StartedGateway, std::string> spawn_gateway();

// How long a start waits for the port, in steps of `step`: the answer comes
// after at most `answer_attempts` (60 s). A child still running then is
// reported as still starting, and waited for, with the guard held, up to
// `last_attempt` (5 minutes in all); then the child is left running.
struct StartWaits {
  int answer_attempts = 120;
  int last_attempt = 600;
  std::chrono::milliseconds step{500};
};

// The `start_service` command: the guard around the start procedure.
dispatch::AwaitedReply start_service(StartWaits waits = {});
// The `restart_service` command: stop, a pause of 1 s, then start.
dispatch::AwaitedReply restart_service();

}  // namespace tarnwick::gateway
