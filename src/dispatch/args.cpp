/*
 * Holds the single optional watch that is told of each decoded argument, and builds the error
 * texts that argument decoding returns. g_watching lets note_decoded_argument return without
 * taking the lock while no watch is set. The mutex guards the function both while it is replaced
 * and while it runs.
 */
#include "dispatch/args.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "util/text.h"

namespace tarnwick::dispatch {
namespace {

// Mirrors whether g_watch holds a function, and is read without the lock.
std::atomic<bool> g_watching{false};
std::mutex g_watch_mutex;
std::function<void(const DecodedArgument&)> g_watch;

}  // namespace

void watch_decoded_arguments(std::function<void(const DecodedArgument&)> watch) {
  const std::scoped_lock lock(g_watch_mutex);
  g_watching = static_cast<bool>(watch);
  g_watch = std::move(watch);
}

void note_decoded_argument(std::string_view command, std::string_view key, bool may_hold_text) {
  // A relaxed load can be stale: a stale true only leads to the check of g_watch under the lock,
  // and a stale false skips one notice just after a watch is set.
  if (!g_watching.load(std::memory_order_relaxed)) return;
  const std::scoped_lock lock(g_watch_mutex);
  // The watch runs while the lock is held, so calls from several workers reach it one at a time.
  if (g_watch) g_watch(DecodedArgument{std::string(command), std::string(key), may_hold_text});
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view description) {
  // With key "id" and command "get_logs" this gives "invalid args `id` for command `get_logs`: "
  // followed by the description.
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_unsigned:
      // Unsigned and signed JSON integers are both described as "integer", e.g. -1 gives "integer
      // `-1`".
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string:
      // The string is passed through quoted_value and then dumped as a JSON string, so it shows in
      // double quotes with JSON escapes.
      return fmt::format("string {}", Json(quoted_value(v.get_ref<const std::string&>())).dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Catches the JSON types not listed above.
    default:
      return "value";
  }
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_value_text(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

}  // namespace tarnwick::dispatch
