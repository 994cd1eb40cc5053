#pragma once
// A child that is left running: a thread of its own waits for it, so that it
// leaves no zombie when it ends, and keeps its exit status for whoever asks.
// Nothing here ends the child, also not when this program exits.
#include <sys/types.h>

#include <memory>
#include <optional>

#include "platform/process.h"

namespace tarnwick::platform {

class ChildWatch {
 public:
  // Starts waiting for `pid`, which must be our child and waited for by no one else.
  static std::shared_ptr<ChildWatch> start(pid_t pid);

  // The exit status once the child has ended; nothing while it runs.
  std::optional<ExitStatus> exit_status() const;

  struct State;

 private:
  explicit ChildWatch(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

}  // namespace tarnwick::platform
