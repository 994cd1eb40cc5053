#include "platform/child_watch.h"

#include <mutex>
#include <thread>

namespace tarnwick::platform {

struct ChildWatch::State {
  mutable std::mutex mutex;
  std::optional<ExitStatus> status;
};

std::shared_ptr<ChildWatch> ChildWatch::start(pid_t pid) {
  auto state = std::make_shared<State>();
  // Detached: the thread ends with the child, or with the program, whichever
  // comes first; it owns a share of the state, so no one waits on it.
  std::thread([state, pid] {
    auto status = wait_child(pid);
    if (!status) return;  // not our child after all: nothing to report
    std::lock_guard guard(state->mutex);
    state->status = *status;
  }).detach();
  return std::shared_ptr<ChildWatch>(new ChildWatch(std::move(state)));
}

std::optional<ExitStatus> ChildWatch::exit_status() const {
  std::lock_guard guard(m_state->mutex);
  return m_state->status;
}

}  // namespace tarnwick::platform
