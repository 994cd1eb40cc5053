#pragma once
// The gateway's port and the quick probe of it.
#include <cstdint>

namespace tarnwick::gateway {

inline constexpr std::uint16_t k_gateway_port = 18789;

// True when a TCP connection to 127.0.0.1:18789 opens within 50 ms.
bool probe_gateway_port();

}  // namespace tarnwick::gateway
