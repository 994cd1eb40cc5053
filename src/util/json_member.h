#pragma once
// One member of a JSON object read where its absence is no error: a missing
// member, a value of another kind and a value that is no object all answer
// "none", and the caller picks the default. `J` is nlohmann::json or
// nlohmann::ordered_json.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

template <typename J>
concept JsonValue = nlohmann::detail::is_basic_json<J>::value;

// The member's value; null when `object` is no object or has no such member.
template <JsonValue J>
const J* find_member(const J& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A string member.
template <JsonValue J>
std::optional<std::string> text_member(const J& object, std::string_view key) {
  const J* v = find_member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->template get<std::string>();
}

// A whole number not below zero; one held as a signed integer (a value built
// in the program rather than parsed) counts too.
template <JsonValue J>
std::optional<std::uint64_t> unsigned_member(const J& object, std::string_view key) {
  const J* v = find_member(object, key);
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  if (!v->is_number_unsigned() && v->template get<std::int64_t>() < 0) return std::nullopt;
  return v->template get<std::uint64_t>();
}

// Any number, as a double.
template <JsonValue J>
std::optional<double> number_member(const J& object, std::string_view key) {
  const J* v = find_member(object, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->template get<double>();
}

// true or false.
template <JsonValue J>
std::optional<bool> bool_member(const J& object, std::string_view key) {
  const J* v = find_member(object, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->template get<bool>();
}

}  // namespace tarnwick
