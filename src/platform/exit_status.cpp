/*
 * Writes how a process ended: a signal by its number, else the exit code read as an unsigned
 * 32-bit value.
 */
#include <fmt/format.h>

#include <cstdint>

#include "platform/process.h"

namespace tarnwick::platform {

std::string exit_status_text(const ExitStatus& status) {
  if (status.signal) return fmt::format("signal: {}", *status.signal);
  const auto code = static_cast<std::uint32_t>(status.code);
  // A code with the top bit set prints in hex: the int -1073741819 becomes 0xc0000005.
  if ((code & 0x80000000U) != 0) return fmt::format("exit code: {:#x}", code);
  return fmt::format("exit code: {}", code);
}

}  // namespace tarnwick::platform
