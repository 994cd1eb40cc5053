#pragma once
// The skill store: the registry's list of skills, asked of the installed
// skills tool (`clawhub explore --json`) under a time-out, and kept per limit
// in a process-wide cache: fresh for six hours, and served (marked stale) when
// asking fails.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async_child.h"
#include "skills/installed_skills.h"
#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::skills {

inline constexpr std::uint32_t k_default_store_limit = 50;
inline constexpr std::uint32_t k_max_store_limit = 200;
inline constexpr std::uint64_t k_store_fresh_seconds = 6 * 60 * 60;
inline constexpr std::chrono::milliseconds k_store_timeout{15000};

std::uint32_t effective_limit(std::optional<std::uint32_t> requested);

// The tool's JSON reply: exactly one object {items: [...]}, no key twice.
std::expected<std::vector<InstalledSkill>, std::string> parse_store_reply(std::string_view bytes);

// How one run of the listing ended.
struct ListingRun {
  enum class End { exited, timed_out, not_found, start_failed } end = End::exited;
  platform::ExitStatus status;
  std::string out;  // raw bytes
  std::string err;  // decoded
  std::string start_error;
};

// The error text for a failed run (one that did not exit with code 0).
std::string listing_failure_text(const ListingRun& run);

struct StoreOptions {
  std::chrono::milliseconds timeout = k_store_timeout;
  // Seconds since 1970 at the start of the call, negative before it (none:
  // the system clock). A clock before 1970 fails the call.
  std::optional<std::int64_t> now;
};

// The listing for one limit: cache, tool, stale fallback. The reply is the
// JSON array of records; a stale one carries "stale": true in each record.
// While a listing for the same limit runs, a second call waits for its result
// instead of starting another child.
boost::asio::awaitable<std::expected<Json, std::string>> marketplace_skills(platform::AsyncChild::Executor strand,
                                                                            std::optional<std::uint32_t> limit,
                                                                            StoreOptions options = {});

// Empties the cache (tests).
void forget_store_cache();

}  // namespace tarnwick::skills
