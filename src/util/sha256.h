#pragma once
// The SHA-256 digest of a text, as 64 lower-case hex digits (a device id, a
// download's checksum).
#include <string>
#include <string_view>

namespace tarnwick {

std::string sha256_hex(std::string_view bytes);

}  // namespace tarnwick
