#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::config {

// A new gateway token: 48 hex digits from the secure random source.
std::expected<std::string, std::string> new_gateway_token();

// The configured gateway token; when openclaw.json holds none, a new random
// one is stored there first (with token authentication and the local gateway
// mode). Two calls at once create one token. Errors are those of loading and
// saving the document.
std::expected<std::string, std::string> get_or_create_gateway_token();

// The gateway's web console on the loopback address with the token as a
// percent-encoded query value.
std::string dashboard_url(std::string_view token);

}  // namespace tarnwick::config
