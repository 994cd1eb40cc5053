#pragma once
#include <nlohmann/json.hpp>

#include <optional>

namespace tarnwick {
// Command arguments and replies keep their members in the order written.
using Json = nlohmann::ordered_json;

// An optional value as JSON: the value, or null when there is none.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace tarnwick
