#pragma once
#include <expected>
#include <string>

namespace tarnwick {

// A new gateway token: 48 hex digits from the secure random source.
std::expected<std::string, std::string> new_gateway_token();

// The configured gateway token; when openclaw.json holds none, a new random
// one is stored there first. Two calls at once create one token.
std::expected<std::string, std::string> ensure_gateway_token();

}  // namespace tarnwick
