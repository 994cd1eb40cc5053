/*
 * Checks whether anything accepts a loopback TCP connection on the gateway's port within 50 ms.
 */
#include "protocol/gateway_port.h"

#include "platform/ports.h"

namespace tarnwick::protocol {

bool probe_gateway_port() {
  return platform::connect_loopback(home::k_gateway_port, std::chrono::milliseconds(50)).has_value();
}

}  // namespace tarnwick::protocol
