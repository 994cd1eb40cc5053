#include "gateway/service_status.h"

#include <atomic>
#include <cmath>

#include "platform/ports.h"
#include "platform/process_info.h"
#include "protocol/gateway_port.h"

namespace tarnwick::gateway {

using home::k_gateway_port;

namespace {

// The gateway's listener as last found: found by walking every process's
// descriptors once per start, then only checked to still hold the port (a
// stopped or restarted gateway does not, and the walk runs again).
std::atomic<std::uint32_t> g_listener{0};

std::optional<std::uint32_t> gateway_listener() {
  const std::uint32_t known = g_listener.load();
  if (known != 0 && platform::holds_listener(known, k_gateway_port)) return known;
  const auto found = platform::first_listening_pid(k_gateway_port);
  g_listener.store(found.value_or(0));
  return found;
}

}  // namespace

Json to_json(const ServiceStatus& s) {
  Json j = Json::object();
  j["running"] = s.running;
  j["pid"] = optional_json(s.pid);
  j["port"] = s.port;
  j["uptime_seconds"] = optional_json(s.uptime_seconds);
  j["memory_mb"] = s.memory_mb && std::isfinite(*s.memory_mb) ? Json(*s.memory_mb) : Json(nullptr);
  j["cpu_percent"] = nullptr;
  j["latency_ms"] = optional_json(s.latency_ms);
  j["active_sessions"] = s.active_sessions;
  return j;
}

ServiceStatus query_service_status() {
  ServiceStatus status;
  status.port = k_gateway_port;
  status.running = protocol::probe_gateway_port();
  if (!status.running) return status;
  status.pid = gateway_listener();
  if (!status.pid) return status;

  if (const auto took = platform::connect_loopback(k_gateway_port, std::chrono::milliseconds(500))) {
    status.latency_ms =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(*took).count());
  }
  if (const auto kib = platform::resident_kib(*status.pid)) {
    status.memory_mb = static_cast<double>(*kib) / 1024.0;
  }
  if (const auto age = platform::process_age_seconds(*status.pid)) {
    // A start time a moment ahead of the clock (tick rounding) reads as 0.
    status.uptime_seconds = *age > 0 ? static_cast<std::uint64_t>(*age) : 0;
  }
  return status;
}

}  // namespace tarnwick::gateway
