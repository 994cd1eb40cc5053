/*
 * Fetches the skill marketplace listing by running the clawhub tool's `explore --json` as a child
 * process, turns its JSON into InstalledSkill records, and caches each list by limit for the life
 * of the process. marketplace_skills answers from a cache entry younger than
 * k_store_fresh_seconds; otherwise the first caller for a limit leads a Flight and runs fetch,
 * while later callers poll that Flight and share its result. fetch stores each list it parses;
 * after a failed run it falls back to the cached list of any age, marked stale, or returns the
 * text from listing_failure_text. One mutex guards entries and flights and is only held between
 * suspension points.
 */
#include "skills/skill_store.h"

#include <boost/asio/steady_timer.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "dispatch/awaited.h"
#include "home/paths.h"
#include "platform/process_info.h"
#include "skills/skill_tool.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::skills {
namespace {

namespace asio = boost::asio;

constexpr log::Logger k_log("tarnwick::commands::skills");
constexpr std::size_t k_read_size = 16 * 1024;
// Kept stdout is capped at 32 << 20 = 33,554,432 bytes; stderr is kept to the same size.
constexpr std::size_t k_max_output = 32u << 20;
// How often a waiting caller rechecks the leader's Flight.
constexpr std::chrono::milliseconds k_join_poll{100};

// --- the reply -------------------------------------------------------------

std::string wrong_form(std::string_view record) { return fmt::format("invalid type: expected {}", record); }

// An absent or null member is an empty optional; any other non-string is an error naming the key
// and the record type used in messages.
std::expected<std::optional<std::string>, std::string> opt_text(const Json& obj, std::string_view key,
                                                                std::string_view record) {
  const Json* v = find_member(obj, key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string())
    return std::unexpected(fmt::format("invalid type for `{}`: expected a string in {}", key, record));
  return std::optional<std::string>(v->get<std::string>());
}

// Presence is checked first so a missing key and a null one get different messages: {} gives
// "missing field `slug`", {"slug": null} gives "invalid type for `slug`".
std::expected<std::string, std::string> req_text(const Json& obj, std::string_view key, std::string_view record) {
  if (!obj.contains(key)) return std::unexpected(fmt::format("missing field `{}` in {}", key, record));
  TW_TRY(v, opt_text(obj, key, record));
  if (!v) return std::unexpected(fmt::format("invalid type for `{}`: expected a string in {}", key, record));
  return *v;
}

// Maps one store item: slug to id, displayName to name, summary to description, a fixed author
// "ClawHub", an empty path. A present, non-null latestVersion must be an object with a text
// `version`, and its changelog becomes content.
std::expected<InstalledSkill, std::string> store_item(const Json& item) {
  constexpr std::string_view k_skill = "struct ClawHubSkill";
  constexpr std::string_view k_version = "struct ClawHubVersion";
  if (!item.is_object()) return std::unexpected(wrong_form(k_skill));
  TW_TRY(slug, req_text(item, "slug", k_skill));
  TW_TRY(name, req_text(item, "displayName", k_skill));
  TW_TRY(summary, opt_text(item, "summary", k_skill));
  // Positional, in InstalledSkill's field order: id, name, description, version, author, tags,
  // icon, path, content; problem stays empty.
  InstalledSkill s{slug, name, summary, {}, std::string("ClawHub"), {}, {}, "", {}};
  if (const Json* latest = find_member(item, "latestVersion"); latest != nullptr && !latest->is_null()) {
    if (!latest->is_object()) return std::unexpected(wrong_form(k_version));
    TW_TRY(version, req_text(*latest, "version", k_version));
    TW_TRY(changelog, opt_text(*latest, "changelog", k_version));
    s.version = version;
    s.content = changelog;
  }
  return s;
}

// --- the cache -------------------------------------------------------------

struct CacheEntry {
  std::vector<InstalledSkill> skills;
  // Seconds since the epoch at the start of the call that fetched the list, not at its end.
  std::uint64_t fetched_at = 0;
};

// What a listing answers: a fresh list, or the cached one after a failure.
struct Listing {
  std::vector<InstalledSkill> skills;
  bool stale = false;
};
using ListingResult = std::expected<Listing, std::string>;

// A listing in progress for one limit; later callers wait for its result.
struct Flight {
  bool done = false;
  // The placeholder error is never read: result is read only after done is set, both under the
  // cache mutex.
  ListingResult result = std::unexpected(std::string());
};

// The process-wide cache of listings, by limit (a list fetched for a smaller
// limit is no answer for a larger one), and the listings in progress; never
// written to disk.
struct MarketplaceCache {
  std::mutex mutex;
  std::map<std::uint32_t, CacheEntry> entries;
  std::map<std::uint32_t, std::shared_ptr<Flight>> flights;
};

// A function-local static, so it is built on first use and shared by every call in the process.
MarketplaceCache& marketplace_cache() {
  static MarketplaceCache cache;
  return cache;
}

// A clock that went back makes the age unknown, which marketplace_skills treats as expired and
// logs as 0.
std::optional<std::uint64_t> age_of(const CacheEntry& e, std::uint64_t now) {
  if (e.fetched_at > now) return std::nullopt;  // the clock went back: expired
  return now - e.fetched_at;
}

// Stale lists carry "stale": true on each record; fresh ones have no such key.
Json reply_of(const std::vector<InstalledSkill>& skills, bool stale) {
  Json out = to_json(skills);
  if (stale) {
    for (auto& record : out) record["stale"] = true;
  }
  return out;
}

// --- the run ---------------------------------------------------------------

asio::awaitable<ListingRun> run_clawhub_explore(platform::AsyncChild::Executor strand, std::uint32_t limit,
                                                std::chrono::milliseconds timeout) {
  // The end is not_found when no program is located, when starting reports program_not_found, or
  // when the child exits with code 127 without a signal; start_failed when starting or waiting
  // fails otherwise; timed_out when the timer fired.
  ListingRun run;
  const auto program = locate_clawhub();
  if (!program) {
    run.end = ListingRun::End::not_found;
    co_return run;
  }
  // PATH for the child is set to home::extended_path().
  platform::SpawnSpec spec{*program,
                           {"--no-input", "explore", "--limit", std::to_string(limit), "--json"},
                           {{"PATH", home::extended_path()}}};
  auto child = platform::AsyncChild::start(strand, spec);
  if (!child) {
    run.end = child.error().text == platform::program_not_found().text ? ListingRun::End::not_found
                                                                       : ListingRun::End::start_failed;
    run.start_error = child.error().text;
    co_return run;
  }
  // At the time-out the child and everything it started end together; their
  // pipes then close and the reads below finish.
  auto timed_out = std::make_shared<bool>(false);
  auto timer = std::make_shared<asio::steady_timer>(strand, timeout);
  const auto pid = static_cast<std::uint32_t>((*child)->pid());
  timer->async_wait([timed_out, pid](const boost::system::error_code& ec) {
    if (ec) return;
    *timed_out = true;
    platform::signal_process_and_group(pid, true);
  });
  // stderr is drained alongside stdout so neither pipe fills up and stalls the child; only its
  // first k_max_output bytes are kept.
  auto errors =
      platform::ErrorDrain::start(strand, *child, {k_read_size, k_max_output, platform::ErrorDrain::Keep::first, {}});
  for (;;) {
    std::string bytes = co_await (*child)->read_out(k_read_size);
    if (bytes.empty()) break;
    // Reading continues past the cap so the pipe keeps emptying; the check comes before appending,
    // so the kept text can exceed the cap by one chunk.
    if (run.out.size() < k_max_output) run.out += bytes;
  }
  // Invalid UTF-8 on stderr is replaced rather than failing the run.
  run.err = decode_utf8_lossy(co_await errors->finish());
  const auto status = co_await (*child)->wait();
  timer->cancel();
  // The time-out is checked first: a child killed by the timer is reported as timed out, not by
  // its signal or status.
  if (*timed_out) {
    run.end = ListingRun::End::timed_out;
  } else if (!status) {
    run.end = ListingRun::End::start_failed;
    run.start_error = status.error().text;
  } else {
    run.status = *status;
    if (!status->signal && status->code == 127) run.end = ListingRun::End::not_found;
  }
  co_return run;
}

// Picks the log format whose {} takes the age; not_found and exited both fall to command failure.
std::string stale_line(const ListingRun& run) {
  switch (run.end) {
    case ListingRun::End::timed_out:
      return "Returning stale cache due to timeout (age: {}s)";
    case ListingRun::End::start_failed:
      return "Returning stale cache due to error (age: {}s)";
    default:
      return "Returning stale cache due to command failure (age: {}s)";
  }
}

// Whole seconds since 1970-01-01 00:00:00 UTC; negative for a clock set earlier.
std::int64_t system_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // floor rounds toward earlier times, so half a second before 1970 is -1, not 0.
  return std::chrono::floor<std::chrono::seconds>(since).count();
}

// Runs the tool once and turns its run into the list or the error text,
// logging as it goes; the cache is filled on success.
asio::awaitable<ListingResult> fetch(platform::AsyncChild::Executor strand, std::uint32_t limit, std::uint64_t now,
                                     std::chrono::milliseconds timeout) {
  // Only a child that exited with success counts; its stdout is then parsed.
  const ListingRun run = co_await run_clawhub_explore(strand, limit, timeout);
  if (run.end == ListingRun::End::exited && run.status.success()) {
    auto skills = parse_store_reply(run.out);
    // A reply that does not parse is an error even when an older list is cached; the stale
    // fallback below covers failed runs only.
    if (!skills) co_return std::unexpected("解析市场数据失败: " + skills.error());
    k_log.info("Successfully fetched {} skills from marketplace", skills->size());
    std::lock_guard lock(marketplace_cache().mutex);
    // Replaces any earlier entry for this limit.
    marketplace_cache().entries[limit] = {*skills, now};
    k_log.info("Marketplace cache updated with {} skills", skills->size());
    co_return Listing{std::move(*skills), false};
  }
  switch (run.end) {
    case ListingRun::End::timed_out:
      k_log.error("获取市场列表超时（15秒）");
      break;
    case ListingRun::End::start_failed:
      k_log.error("执行 clawhub explore 失败: {}", run.start_error);
      break;
    case ListingRun::End::not_found:
      k_log.error("Clawhub explore failed: clawhub is not installed");
      break;
    case ListingRun::End::exited:
      k_log.error("Clawhub explore failed: {}", run.err);
      break;
  }
  // Becomes the caller's error only when no list for this limit is cached.
  const std::string failure = listing_failure_text(run);
  // A list of any age is better than an error, as long as it says it is old.
  std::lock_guard lock(marketplace_cache().mutex);
  if (const auto it = marketplace_cache().entries.find(limit); it != marketplace_cache().entries.end()) {
    // The format is chosen at run time, hence fmt::runtime; a clock that went back logs age 0.
    k_log.info(fmt::runtime(stale_line(run)), age_of(it->second, now).value_or(0));
    co_return Listing{it->second.skills, true};
  }
  co_return std::unexpected(failure);
}

}  // namespace

// No request gives k_default_store_limit; a request is capped at k_max_store_limit and otherwise
// used as is, 0 included.
std::uint32_t effective_limit(std::optional<std::uint32_t> requested) {
  if (!requested) return k_default_store_limit;
  return std::min(*requested, k_max_store_limit);
}

// Checks in order: valid UTF-8, json_text_fault, duplicate keys while parsing, then the shape
// {items: [...]}; the first failure is the error. Every item goes through store_item, and one bad
// item fails the whole list.
std::expected<std::vector<InstalledSkill>, std::string> parse_store_reply(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  if (auto fault = json_text_fault(bytes)) return std::unexpected(std::move(*fault));
  // Objects being read, innermost last, with the keys seen in each.
  std::vector<std::vector<std::string>> keys;
  std::string duplicate;
  // One key list per open object, so the same key in two different objects is accepted, while
  // {"a": 1, "a": 2} ends as "duplicate field `a`"; only the first duplicate is kept. Returning
  // true keeps every parsed value.
  const auto cb = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) keys.emplace_back();
    if (event == E::object_end && !keys.empty()) keys.pop_back();
    if (event == E::key && !keys.empty()) {
      const auto key = parsed.get<std::string>();
      auto& seen = keys.back();
      if (std::find(seen.begin(), seen.end(), key) != seen.end() && duplicate.empty()) duplicate = key;
      seen.push_back(key);
    }
    return true;
  };
  TW_TRY(doc, parse_json_observed<nlohmann::json>(bytes, cb));
  if (!duplicate.empty()) return std::unexpected(fmt::format("duplicate field `{}`", duplicate));
  constexpr std::string_view k_root = "struct ClawHubMarketplaceResponse";
  if (!doc.is_object()) return std::unexpected(wrong_form(k_root));
  const auto* items = find_member(doc, "items");
  if (items == nullptr) return std::unexpected(fmt::format("missing field `items` in {}", k_root));
  if (!items->is_array())
    return std::unexpected(fmt::format("invalid type for `items`: expected a sequence in {}", k_root));
  std::vector<InstalledSkill> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    TW_TRY(s, store_item(Json(item)));
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// clawhub tells a failure twice: as its spinner's last words, then again with
// "Error: " before it. Each line is kept once.
std::string said_once(const std::string& err) {
  std::vector<std::string_view> kept;
  std::set<std::string_view> seen;
  for (const auto line : split_lines(err)) {
    std::string_view key = trim_unicode(line);
    if (key.starts_with("Error: ")) key.remove_prefix(7);
    if (!key.empty() && !seen.insert(key).second) continue;
    kept.push_back(line);
  }
  std::string out = join(kept, "\n");
  if (err.ends_with('\n') && !out.empty()) out += '\n';
  return out;
}

}  // namespace

// A run that exited is described by its deduplicated stderr; the other ends have fixed texts.
std::string listing_failure_text(const ListingRun& run) {
  switch (run.end) {
    case ListingRun::End::timed_out:
      return "获取市场列表超时（15秒）。请检查网络连接或稍后重试";
    case ListingRun::End::not_found:
      return "clawhub 未安装。请先安装: npm install -g clawhub";
    case ListingRun::End::start_failed:
      return fmt::format("执行 clawhub explore 失败: {}。请确保已安装 clawhub (npm install -g clawhub)",
                         run.start_error);
    case ListingRun::End::exited:
      break;
  }
  return fmt::format("获取市场列表失败: {}。请检查 clawhub 是否正确安装", said_once(run.err));
}

asio::awaitable<std::expected<Json, std::string>> marketplace_skills(platform::AsyncChild::Executor strand,
                                                                     std::optional<std::uint32_t> requested,
                                                                     StoreOptions options) {
  k_log.info("Fetching skills from marketplace with limit: {}", some_or_none(requested));
  const std::uint32_t limit = effective_limit(requested);
  const std::int64_t clock = options.now.value_or(system_seconds());
  // options.now replaces the system clock when given. A clock before 1970 is refused; the seconds
  // are computed as -(clock + 1) + 1 so even the most negative int64 does not overflow: clock -5
  // gives 4 + 1 = 5.
  if (clock < 0) {
    co_return std::unexpected(
        fmt::format("获取系统时间失败: the system clock reads {} s before 1970-01-01 00:00:00 UTC",
                    static_cast<std::uint64_t>(-(clock + 1)) + 1));
  }
  const auto now = static_cast<std::uint64_t>(clock);

  std::shared_ptr<Flight> flight;
  bool leader = false;
  {
    // A fresh entry answers at once without a Flight. Otherwise, with no Flight for this limit or
    // only a finished one, this caller starts one and leads; any other caller shares the running
    // one.
    std::lock_guard lock(marketplace_cache().mutex);
    if (const auto it = marketplace_cache().entries.find(limit); it != marketplace_cache().entries.end()) {
      const auto age = age_of(it->second, now);
      if (age && *age < k_store_fresh_seconds) {
        k_log.info("Returning skills from cache (age: {}s, {} skills)", *age, it->second.skills.size());
        co_return reply_of(it->second.skills, false);
      }
      k_log.info("Cache expired (age: {}s), fetching fresh data", age.value_or(0));
    }
    auto& slot = marketplace_cache().flights[limit];
    if (!slot || slot->done) {
      slot = std::make_shared<Flight>();
      leader = true;
    }
    flight = slot;
  }

  // The leader stores the result before setting done, under the lock, and removes the slot only if
  // it still holds this Flight.
  if (leader) {
    auto result = co_await fetch(strand, limit, now, options.timeout);
    std::lock_guard lock(marketplace_cache().mutex);
    flight->result = std::move(result);
    flight->done = true;
    if (marketplace_cache().flights[limit] == flight) marketplace_cache().flights.erase(limit);
  } else {
    // Another call runs the tool for this limit: its result is ours too. Its
    // run ends within the time-out, so this wait does as well.
    for (;;) {
      {
        // The mutex is released before pausing so the leader can take it to finish.
        std::lock_guard lock(marketplace_cache().mutex);
        if (flight->done) break;
      }
      co_await dispatch::pause(k_join_poll);
    }
  }

  // Each caller copies the list out of the shared Flight under the lock.
  std::lock_guard lock(marketplace_cache().mutex);
  if (!flight->result) co_return std::unexpected(flight->result.error());
  co_return reply_of(flight->result->skills, flight->result->stale);
}

// Only entries are cleared; a Flight still running will store its list when it succeeds.
void forget_store_cache() {
  std::lock_guard lock(marketplace_cache().mutex);
  marketplace_cache().entries.clear();
}

}  // namespace tarnwick::skills
