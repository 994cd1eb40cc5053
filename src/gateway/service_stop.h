#pragma once
// Stopping the gateway: every process that listens on its port is asked to end,
// then made to end.
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/awaited.h"

namespace tarnwick::gateway {

// "[1234, 5678]"; "[]" for none.
std::string pid_list_text(const std::vector<std::uint32_t>& pids);

// Ends one process and the processes it started: politely, or with force.
void kill_process(std::uint32_t pid, bool force);

// The stop procedure behind `stop_service` (and the first half of a restart).
dispatch::AwaitedReply stop_service();

}  // namespace tarnwick::gateway
