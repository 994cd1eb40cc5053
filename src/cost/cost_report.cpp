/*
 * Turns the transcripts' usage entries and the configured prices into a cost summary and, when
 * days are asked for, analytics. report_now scans the sessions folder, reads prices through
 * prices_from_config, and passes both to cost_report with the current time and the local zone.
 * cost_report makes one pass over every file's entries. It prices each one and adds it to
 * per-(provider, model) and per-session sums for the period and, for analytics, to a local-day
 * series and an hour breakdown, then sorts and shapes these into JSON. The public functions each
 * return one half of that report.
 */
#include "cost/cost_report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "chat/session_store.h"
#include "config/config_commands.h"
#include "platform/zone_offset.h"
#include "util/json_member.h"
#include "util/log.h"
#include "util/saturating.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

constexpr log::Logger k_log("tarnwick::commands::cost_management");

using config::Document;

// Rounds toward minus infinity, so instants before the epoch land on the right second and day:
// floor_div(-1, 1000) is -1, where plain division gives 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Larger costs first; a cost that is not a number after every other.
bool dearer(double a, double b) {
  // Placing NaN after every number keeps this a strict ordering for stable_sort.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

// Four zeros are what a provider saved without prices holds: no price at all,
// not a free model.
bool is_no_price(const ModelPrice& p) {
  return p.input == 0 && p.output == 0 && p.cache_read == 0 && p.cache_write == 0;
}

struct PairSums {
  std::uint64_t tokens = 0;
  double cost = 0;
  bool unpriced = false;
};

struct SessionSums {
  std::string id;
  std::uint64_t tokens = 0;
  double cost = 0;
  std::string timestamp;
};

// The local day and hour of instants, with the zone asked once per quarter hour
// (every zone changes its offset on a quarter hour).
class LocalClock {
 public:
  explicit LocalClock(const ZoneOffset& zone) : m_zone(zone) {}
  // m_quarter starts at the lowest value, so the first call always asks the zone; after that, s =
  // 1000 and s = 1799 share quarter 1, and the second call reuses the cached offset.
  std::int64_t local_seconds(std::int64_t at_ms) {
    const std::int64_t s = floor_div(at_ms, 1000);
    const std::int64_t quarter = floor_div(s, 900);
    if (quarter != m_quarter) {
      m_quarter = quarter;
      m_offset = m_zone(s);
    }
    return s + m_offset;
  }

 private:
  // Held by reference: the zone must outlive the clock, as query.zone does inside cost_report.
  const ZoneOffset& m_zone;
  std::int64_t m_quarter = std::numeric_limits<std::int64_t>::min();
  std::int64_t m_offset = 0;
};

Json cost_map(const std::map<std::string, double>& sums) {
  Json out = Json::object();
  for (const auto& [key, value] : sums) out[key] = value;
  return out;
}

Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(); }

struct DaySeries {
  std::int64_t first_day = 0;  // local day number of daily[0]
  std::vector<double> daily;
};

std::vector<double> weekly_of(const std::vector<double>& daily) {
  const std::size_t d = daily.size();
  // With ten days there are two blocks: days 3 to 9, the last seven, go to weeks[1], and days 0 to
  // 2 to weeks[0]. No days gives no weeks.
  std::vector<double> weeks((d + 6) / 7, 0.0);
  // Seven-day blocks counted back from today: the oldest one may be shorter.
  for (std::size_t i = 0; i < d; ++i) add_finite(weeks[weeks.size() - 1 - (d - 1 - i) / 7], daily[i]);
  return weeks;
}

// first_day counts days since 1970-01-01, so each index maps to a calendar date. The series is
// contiguous, so each month in it gets one bucket: 2026-02-27 to 2026-03-01 gives two.
std::vector<double> monthly_of(const DaySeries& series) {
  std::vector<double> months;
  std::optional<std::chrono::year_month> current;
  for (std::size_t i = 0; i < series.daily.size(); ++i) {
    const std::chrono::year_month_day date{
        std::chrono::sys_days(std::chrono::days(series.first_day + static_cast<std::int64_t>(i)))};
    const std::chrono::year_month month{date.year(), date.month()};
    if (month != current) {
      months.push_back(0.0);
      current = month;
    }
    add_finite(months.back(), series.daily[i]);
  }
  return months;
}

}  // namespace

void to_json(Json& out, const CostTrends& t) {
  out = Json{{"daily", t.daily}, {"weekly", t.weekly}, {"monthly", t.monthly}};
}

void to_json(Json& out, const CostBreakdown& b) {
  out = Json{{"byModel", cost_map(b.by_model)},
             {"byProvider", cost_map(b.by_provider)},
             {"bySession", cost_map(b.by_session)},
             {"byTimeOfDay", cost_map(b.by_time_of_day)}};
}

// confidence is never set by cost_report, so it serializes as null; the other three are null when
// zero days were asked for.
void to_json(Json& out, const CostPredictions& p) {
  out = Json{{"nextDay", optional_number(p.next_day)},
             {"nextWeek", optional_number(p.next_week)},
             {"nextMonth", optional_number(p.next_month)},
             {"confidence", optional_number(p.confidence)}};
}

PriceTable prices_from_config(const Document& config) {
  PriceTable table;
  const Document* providers = config::pointer_get(config, "/models/providers");
  if (providers == nullptr || !providers->is_object()) return table;
  for (const auto& [name, provider] : providers->items()) {
    if (!provider.is_object()) continue;
    const auto models = provider.find("models");
    if (models == provider.end() || !models->is_array()) continue;
    for (const auto& model : *models) {
      // A model whose cost is present but is not an object still enters the table with four zeros,
      // which is_no_price then treats as unpriced.
      if (!model.is_object() || !model.contains("id") || !model["id"].is_string() || !model.contains("cost")) continue;
      const Document& cost = model["cost"];
      ModelPrice price;
      if (cost.is_object()) {
        price = {number_member(cost, "input").value_or(0.0), number_member(cost, "output").value_or(0.0),
                 number_member(cost, "cacheRead").value_or(0.0), number_member(cost, "cacheWrite").value_or(0.0)};
      }
      // A later model with the same provider and id replaces the earlier one.
      table.insert_or_assign({name, model["id"].get<std::string>()}, price);
    }
  }
  return table;
}

std::int64_t period_seconds(std::string_view period) {
  if (period == "day") return 86400;
  if (period == "week") return 604800;
  if (period == "year") return 31536000;
  // Month and any unrecognized period both take 30 days.
  return 2592000;
}

CostReport cost_report(std::span<const std::shared_ptr<const TranscriptUsage>> files, const PriceTable& prices,
                       const CostQuery& query) {
  // The period ends now and reaches back its full length, so a week is the last 604800 seconds,
  // not whole calendar days.
  const std::int64_t start_ms = query.now_ms - period_seconds(query.period) * 1000;
  const bool analytics = query.days.has_value();
  // A larger days value is clamped to k_max_days, 366.
  const std::int64_t days = analytics ? std::min(*query.days, k_max_days) : 0;
  std::optional<LocalClock> clock;
  DaySeries series;
  std::int64_t series_start_ms = std::numeric_limits<std::int64_t>::max();
  if (analytics) {
    clock.emplace(query.zone);
    // today is the local day number, the floor of local seconds over 86400; with 7 days, first_day
    // is today minus 6.
    const std::int64_t today = floor_div(clock->local_seconds(query.now_ms), 86400);
    series.first_day = today - days + 1;
    series.daily.assign(static_cast<std::size_t>(days), 0.0);
    // No zone's first local day starts earlier (offsets reach 14 hours east).
    series_start_ms = (series.first_day * 86400 - 15 * 3600) * 1000;
  }

  std::map<std::pair<std::string, std::string>, PairSums> pairs;
  CostBreakdown breakdown;
  std::vector<SessionSums> sessions;
  double total_cost = 0;
  std::uint64_t total_tokens = 0;
  for (const auto& file : files) {
    // Per pair of this file: its price (none: unpriced) and its sums.
    std::vector<const ModelPrice*> pair_price;
    std::vector<PairSums*> pair_sums;
    for (const auto& pair : file->pairs) {
      const auto it = prices.find(pair);
      // Indexed like file->pairs, so an entry's pair index finds its price without a map lookup; a
      // price of four zeros counts as none.
      pair_price.push_back(it == prices.end() || is_no_price(it->second) ? nullptr : &it->second);
      // Sums are bound lazily below, so a pair enters the report only once it has an entry in the
      // period; pointers into the std::map stay valid as it grows.
      pair_sums.push_back(nullptr);
    }
    SessionSums session{file->session_id, 0, 0, file->last_time_from(start_ms)};
    bool spent = false;
    for (const UsageEntry& e : file->entries) {
      // Untimed entries always count toward the period, but never toward the day series or the
      // hours.
      const bool in_period = e.at_ms == k_untimed || e.at_ms >= start_ms;
      // When days reach further back than the period, entries outside the period still feed the
      // daily figures.
      const bool in_series = analytics && e.at_ms != k_untimed && e.at_ms >= series_start_ms;
      if (!in_period && !in_series) continue;
      // A configured price is the user's word and counts whenever it exists,
      // also for messages sent before it was set; the agent's own figure only
      // stands in for a model without one. A recorded 0 is no figure: the agent
      // writes it for a model it had no price for.
      const ModelPrice* price = pair_price[e.pair];
      double cost = 0;
      bool unpriced = false;
      if (price != nullptr) {
        // For example, 1000 input tokens at 3 per million and 500 output tokens at 15 cost 0.003 +
        // 0.0075 = 0.0105.
        cost = finite_or_limit(static_cast<double>(e.input) / 1e6 * price->input +
                               static_cast<double>(e.output) / 1e6 * price->output +
                               static_cast<double>(e.cache_read) / 1e6 * price->cache_read +
                               static_cast<double>(e.cache_write) / 1e6 * price->cache_write);
      } else if (e.has_total && e.total != 0) {
        cost = e.total;
      } else {
        // An entry with tokens but neither a price nor a recorded total costs 0 and marks its pair
        // unpriced.
        unpriced = (e.input | e.output | e.cache_read | e.cache_write) != 0;
      }
      if (analytics && e.at_ms != k_untimed) {
        const std::int64_t local = clock->local_seconds(e.at_ms);
        const std::int64_t index = floor_div(local, 86400) - series.first_day;
        if (index >= 0 && index < days) add_finite(series.daily[static_cast<std::size_t>(index)], cost);
        // The hour is counted from local midnight: local 86400 + 3*3600 + 5 gives 27 - 24 = 3, key
        // "03". Only entries in the period enter it.
        if (in_period)
          add_finite(
              breakdown.by_time_of_day[fmt::format("{:02}", floor_div(local, 3600) - floor_div(local, 86400) * 24)],
              cost);
      }
      if (!in_period) continue;
      // Tokens count input and output only; cache tokens still mark the session as spent.
      const std::uint64_t tokens = saturating_add(e.input, e.output);
      PairSums*& sums = pair_sums[e.pair];
      if (sums == nullptr) sums = &pairs[file->pairs[e.pair]];
      sums->tokens = saturating_add(sums->tokens, tokens);
      add_finite(sums->cost, cost);
      sums->unpriced = sums->unpriced || unpriced;
      session.tokens = saturating_add(session.tokens, tokens);
      add_finite(session.cost, cost);
      spent = spent || tokens != 0 || e.cache_read != 0 || e.cache_write != 0 || cost != 0;
    }
    // A file with no spending in the period stays out of the totals, sessionCount and both session
    // lists.
    if (!spent) continue;
    total_tokens = saturating_add(total_tokens, session.tokens);
    add_finite(total_cost, session.cost);
    sessions.push_back(std::move(session));
  }

  std::vector<std::pair<const std::pair<std::string, std::string>*, const PairSums*>> models;
  for (const auto& [key, sums] : pairs) models.emplace_back(&key, &sums);
  // The sort is stable, so models of equal cost keep the map's (provider, model) order.
  std::stable_sort(models.begin(), models.end(),
                   [](const auto& a, const auto& b) { return dearer(a.second->cost, b.second->cost); });
  Json top_models = Json::array();
  Json unpriced_models = Json::array();
  for (const auto& [key, sums] : models) {
    top_models.push_back({{"model", key->second},
                          {"provider", key->first},
                          {"tokens", sums->tokens},
                          {"cost", sums->cost},
                          {"unpriced", sums->unpriced}});
    // by_model keys on the model id alone, so the same id under two providers is summed, and
    // unpricedModels lists it once.
    add_finite(breakdown.by_model[key->second], sums->cost);
    add_finite(breakdown.by_provider[key->first], sums->cost);
    if (sums->unpriced &&
        std::find(unpriced_models.begin(), unpriced_models.end(), key->second) == unpriced_models.end()) {
      unpriced_models.push_back(key->second);
    }
  }
  const std::size_t session_count = sessions.size();
  // by_session takes every spending session before the list is cut to ten, and files sharing a
  // session id add together.
  for (const auto& s : sessions) add_finite(breakdown.by_session[s.id], s.cost);
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const SessionSums& a, const SessionSums& b) { return dearer(a.cost, b.cost); });
  if (sessions.size() > 10) sessions.resize(10);
  Json top_sessions = Json::array();
  for (const auto& s : sessions) {
    top_sessions.push_back(
        {{"id", s.id}, {"name", nullptr}, {"tokens", s.tokens}, {"cost", s.cost}, {"timestamp", s.timestamp}});
  }

  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  CostReport report;
  report.summary = {
      {"period", query.period},
      {"startDate", rfc3339_utc(system_clock::time_point(milliseconds(start_ms)))},
      {"endDate", rfc3339_utc(system_clock::time_point(milliseconds(query.now_ms)))},
      {"totalCost", total_cost},
      {"totalTokens", total_tokens},
      {"sessionCount", session_count},
      {"averageCostPerSession", session_count == 0 ? 0.0 : total_cost / static_cast<double>(session_count)},
      {"topModels", std::move(top_models)},
      {"topSessions", std::move(top_sessions)},
  };
  // Without days, analytics stays null.
  if (!analytics) return report;

  CostPredictions predictions;
  // With zero days the forecasts stay null, so nothing is divided by zero.
  if (days > 0) {
    double sum = 0;
    for (double d : series.daily) add_finite(sum, d);
    // The mean covers every asked day, quiet ones included: 3.5 over 7 days gives 0.5 per day, 3.5
    // for next week and 15 for next month.
    const double per_day = sum / static_cast<double>(days);
    predictions.next_day = per_day;
    predictions.next_week = finite_or_limit(per_day * 7);
    predictions.next_month = finite_or_limit(per_day * 30);
  }
  const CostTrends trends{series.daily, weekly_of(series.daily), monthly_of(series)};
  report.analytics = {
      {"trends", trends},
      {"breakdown", breakdown},
      {"predictions", predictions},
      {"unpricedModels", std::move(unpriced_models)},
  };
  return report;
}

namespace {

std::expected<CostReport, std::string> report_now(const std::string& period, std::optional<std::uint32_t> days) {
  const std::string folder = chat::sessions_dir();
  const ScannedFolder scanned = scan_sessions_folder(folder);
  PriceTable prices;
  if (scanned.exists) {
    // The prices come through the configuration command, which logs its own
    // failure; without them every model counts as unpriced.
    if (auto config = config::get_config()) prices = prices_from_config(*config);
  }
  // now_ms and the platform's offset function tie every result to the clock and zone at the time
  // of the call.
  CostQuery query{period, now_ms(), days, &platform::local_utc_offset_at};
  return cost_report(scanned.files, prices, query);
}

}  // namespace

std::expected<CostReport, std::string> compute_cost_summary(const std::string& period,
                                                            const std::optional<std::string>& start,
                                                            const std::optional<std::string>& end,
                                                            std::optional<std::uint32_t> days) {
  k_log.info("[成本管理] 获取成本摘要: {}, 范围: {} - {}", period, some_or_none(start), some_or_none(end));
  return report_now(period, days);
}

std::expected<Json, std::string> compute_cost_summary(const std::string& period,
                                                      const std::optional<std::string>& start,
                                                      const std::optional<std::string>& end) {
  TW_TRY(report, compute_cost_summary(period, start, end, std::nullopt));
  // Only the summary is returned; with no days, the analytics were never computed.
  return std::move(report.summary);
}

std::expected<Json, std::string> get_cost_analytics(const std::string& period, std::uint32_t days) {
  k_log.info("[成本管理] 获取成本分析数据: {}, 天数: {}", period, days);
  TW_TRY(report, compute_cost_summary(period, std::nullopt, std::nullopt, days));
  // Only the analytics half is returned, so the analytics share the summary's scan and pricing.
  return std::move(report.analytics);
}

}  // namespace tarnwick::cost
