#pragma once
#include <nlohmann/json.hpp>

namespace tarnwick {
// Command arguments and replies keep their members in the order written.
using Json = nlohmann::ordered_json;
}  // namespace tarnwick
