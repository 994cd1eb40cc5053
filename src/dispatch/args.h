#pragma once
// Decoding of named command arguments, with the texts the page expects:
//   invalid args `{key}` for command `{command}`: {description}
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dispatch/command.h"
#include "util/try.h"

namespace tarnwick::dispatch {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view description);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);

// How the JSON reader describes what it found, e.g. `integer \`-1\``, `string "a"`.
std::string describe_json_value(const Json& value);
std::string invalid_type_text(const Json& value, std::string_view expected);
std::string invalid_value_text(const Json& value, std::string_view expected);

// An argument a handler asked for: its command, its key, and whether its type
// can hold text (a string, a list or record of them, any JSON value; not a
// number or a boolean).
struct DecodedArgument {
  std::string command;
  std::string key;
  bool may_hold_text = false;
};

// Sets (or, with an empty function, ends) the watch that is told of every
// argument a handler asks for: how the table of the commands' arguments checks
// itself against what the handlers decode. Off unless set; called from any
// worker.
void watch_decoded_arguments(std::function<void(const DecodedArgument&)> watch);
void note_decoded_argument(std::string_view command, std::string_view key, bool may_hold_text);

template <typename T>
struct MayHoldText : std::bool_constant<!std::is_arithmetic_v<T>> {};
template <typename T>
struct MayHoldText<std::optional<T>> : MayHoldText<T> {};

// Decoders for one value. Each returns the description of a mismatch.
template <typename T>
struct ArgDecoder;

template <>
struct ArgDecoder<std::string> {
  static std::expected<std::string, std::string> decode(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type_text(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct ArgDecoder<bool> {
  static std::expected<bool, std::string> decode(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type_text(v, "a boolean"));
    return v.get<bool>();
  }
};

template <>
struct ArgDecoder<Json> {
  static std::expected<Json, std::string> decode(const Json& v) { return v; }
};

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct ArgDecoder<T> {
  static constexpr std::string_view type_name() {
    if constexpr (std::is_same_v<T, std::uint16_t>)
      return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
      return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
      return "u64";
    else if constexpr (std::is_same_v<T, std::int32_t>)
      return "i32";
    else
      return "i64";
  }
  static std::expected<T, std::string> decode(const Json& v) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(invalid_value_text(v, type_name()));
      }
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        return std::unexpected(invalid_value_text(v, type_name()));
      }
      return static_cast<T>(i);
    }
    return std::unexpected(invalid_type_text(v, type_name()));
  }
};

template <>
struct ArgDecoder<double> {
  static std::expected<double, std::string> decode(const Json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type_text(v, "f64"));
    return v.get<double>();
  }
};

template <typename T>
struct ArgDecoder<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> decode(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type_text(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      TW_TRY(d, ArgDecoder<T>::decode(item));
      out.push_back(std::move(d));
    }
    return out;
  }
};

template <typename T>
struct ArgDecoder<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> decode(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    TW_TRY(d, ArgDecoder<T>::decode(v));
    return std::optional<T>(std::move(d));
  }
};

// A record type provides `static std::expected<T, std::string> decode_record(const Json&)`.
template <typename T>
requires requires(const Json& j) { T::decode_record(j); }
struct ArgDecoder<T> {
  static std::expected<T, std::string> decode(const Json& v) { return T::decode_record(v); }
};

// A required argument.
template <typename T>
std::expected<T, std::string> arg(const CommandRequest& call, std::string_view key) {
  note_decoded_argument(call.name, key, MayHoldText<T>::value);
  if (call.payload == Payload::bytes) {
    return std::unexpected(invalid_args_text(key, call.name, bytes_payload_text(call.name, key)));
  }
  if (!call.args.is_object() || !call.args.contains(key)) {
    return std::unexpected(invalid_args_text(key, call.name, missing_key_text(call.name, key)));
  }
  auto d = ArgDecoder<T>::decode(call.args.at(std::string(key)));
  if (!d) return std::unexpected(invalid_args_text(key, call.name, d.error()));
  return d;
}

// An optional argument: absent or null is "not given".
template <typename T>
std::expected<std::optional<T>, std::string> optional_arg(const CommandRequest& call, std::string_view key) {
  note_decoded_argument(call.name, key, MayHoldText<T>::value);
  if (call.payload == Payload::bytes) {
    return std::unexpected(invalid_args_text(key, call.name, bytes_payload_text(call.name, key)));
  }
  if (!call.args.is_object() || !call.args.contains(key)) {
    return std::optional<T>{};
  }
  auto d = ArgDecoder<std::optional<T>>::decode(call.args.at(std::string(key)));
  if (!d) return std::unexpected(invalid_args_text(key, call.name, d.error()));
  return d;
}

// Field helpers for records: a missing required field is "missing field `x`".
template <typename T>
std::expected<T, std::string> field(const Json& record, std::string_view key) {
  if (!record.is_object()) return std::unexpected(invalid_type_text(record, "a map"));
  if (!record.contains(key)) return std::unexpected("missing field `" + std::string(key) + "`");
  return ArgDecoder<T>::decode(record.at(std::string(key)));
}

template <typename T>
std::expected<std::optional<T>, std::string> optional_field(const Json& record, std::string_view key) {
  if (!record.is_object()) return std::unexpected(invalid_type_text(record, "a map"));
  if (!record.contains(key)) return std::optional<T>{};
  return ArgDecoder<std::optional<T>>::decode(record.at(std::string(key)));
}

}  // namespace tarnwick::dispatch
