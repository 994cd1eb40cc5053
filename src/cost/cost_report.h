#pragma once
// What the agent's model use cost: the summary of a period (totals, per model,
// the dearest sessions) and the analytics beside it (local days, weeks and
// months, breakdowns, a forecast), both from one pass over the transcripts'
// usage entries and the prices of openclaw.json.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/document.h"
#include "cost/cost_scan.h"
#include "util/json.h"

namespace tarnwick::cost {

// Prices per million tokens of one model.
struct ModelPrice {
  double input = 0, output = 0, cache_read = 0, cache_write = 0;
};

// By (provider, model id): the models of openclaw.json's providers that carry
// a `cost` object. A model with a price is costed from its tokens, whatever the
// agent recorded; one without (or with four zeros) costs what the agent
// recorded, and is unpriced where it recorded nothing (or 0).
using PriceTable = std::map<std::pair<std::string, std::string>, ModelPrice, std::less<>>;
PriceTable prices_from_config(const config::Document& config);

// The length of a period: "day", "week", "month", "year"; anything else 30 days.
std::int64_t period_seconds(std::string_view period);

// The largest `days` the analytics answer for.
constexpr std::uint32_t k_max_days = 366;

// Seconds east of UTC that the user's zone has at an instant (unix seconds).
using ZoneOffset = std::function<std::int64_t(std::int64_t)>;

struct CostQuery {
  std::string period;
  std::int64_t now_ms = 0;
  std::optional<std::uint32_t> days;  // given: the analytics too
  ZoneOffset zone;                    // needed with `days`
};

// The analytics' series: one figure per local day of the asked days (oldest
// first), per seven-day block counted back from today, per calendar month.
struct CostTrends {
  std::vector<double> daily, weekly, monthly;
};

// What the period cost, by model, provider, session and local hour ("00" to "23").
struct CostBreakdown {
  std::map<std::string, double> by_model, by_provider, by_session, by_time_of_day;
};

// The asked days' mean carried forward; none without days to go by. No
// confidence is claimed for it.
struct CostPredictions {
  std::optional<double> next_day, next_week, next_month, confidence;
};

// Keys in camelCase, in the order above.
void to_json(Json& out, const CostTrends& trends);
void to_json(Json& out, const CostBreakdown& breakdown);
void to_json(Json& out, const CostPredictions& predictions);

struct CostReport {
  Json summary;    // CostSummary
  Json analytics;  // CostAnalytics; null without `days`
};

CostReport cost_report(std::span<const std::shared_ptr<const TranscriptUsage>> files, const PriceTable& prices,
                       const CostQuery& query);

// The commands' bodies, over the agent home's sessions folder.
std::expected<Json, std::string> compute_cost_summary(const std::string& period,
                                                      const std::optional<std::string>& start,
                                                      const std::optional<std::string>& end);
// The same summary, with the analytics of `days` days drawn from the same pass
// when asked (the analytics go through it, its log line included).
std::expected<CostReport, std::string> compute_cost_summary(const std::string& period,
                                                            const std::optional<std::string>& start,
                                                            const std::optional<std::string>& end,
                                                            std::optional<std::uint32_t> days);
std::expected<Json, std::string> get_cost_analytics(const std::string& period, std::uint32_t days);

}  // namespace tarnwick::cost
