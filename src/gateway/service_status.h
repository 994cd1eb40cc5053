#pragma once
// Whether the gateway is up, and what the system knows of the process behind it.
#include <cstdint>
#include <optional>

#include "util/json.h"

namespace tarnwick::gateway {

struct ServiceStatus {
  bool running = false;
  std::optional<std::uint32_t> pid;
  std::uint16_t port = 0;
  std::optional<std::uint64_t> uptime_seconds;
  std::optional<double> memory_mb;
  std::optional<std::uint32_t> latency_ms;
  std::uint32_t active_sessions = 0;
};

// The record as the page reads it (cpu_percent is always null).
Json to_json(const ServiceStatus& status);

// Observes the port and its listener from outside; never fails.
ServiceStatus query_service_status();

}  // namespace tarnwick::gateway
