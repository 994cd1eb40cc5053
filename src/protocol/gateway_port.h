#pragma once
// The quick probe of the gateway's port (`k_gateway_port`).
#include "home/paths.h"

namespace tarnwick::protocol {

// True when a TCP connection to 127.0.0.1:`k_gateway_port` opens within 50 ms.
bool probe_gateway_port();

}  // namespace tarnwick::protocol
