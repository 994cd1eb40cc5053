#pragma once
// Budget alerts: the spend of the last day, week and month (the cost
// summary's periods) against the limits of budget.json, at its warning and
// critical thresholds. An acknowledged alert is kept in budget.json beside
// the settings and stays hidden while its level holds; crossing the next
// threshold raises a new one.
#include <expected>
#include <string>
#include <vector>

#include "cost/budget.h"
#include "util/json.h"

namespace tarnwick::cost {

struct PeriodSpend {
  double day = 0, week = 0, month = 0;
};

// The alerts of a budget at that spend, dearest level first: for each limit
// above 0 whose use reached a threshold, {id "<period>-<level>", type
// "warning"|"critical", period "daily"|"weekly"|"monthly", threshold (percent),
// currentUsage (percent), spend, limit, title, message, createdAt, acknowledged}.
// None while alerts are off.
Json budget_alerts(const BudgetConfig& budget, const PeriodSpend& spend, const std::vector<std::string>& acknowledged,
                   const std::string& now);

// The acknowledged alert ids stored in budget.json (`acknowledgedAlerts`).
std::vector<std::string> stored_acknowledgements();
// Stores them beside the settings (the settings as stored, or the defaults when
// none are); the agent home must exist.
std::expected<void, std::string> store_acknowledgements(const std::vector<std::string>& ids);

// The commands' bodies.
std::expected<Json, std::string> get_budget_alerts();
std::expected<Json, std::string> acknowledge_budget_alert(const std::string& id);

}  // namespace tarnwick::cost
