#include "cost/budget_alerts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "cost/cost_report.h"
#include "home/paths.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

constexpr log::Logger k_log("tarnwick::commands::cost_management");

struct Limit {
  const char* period;  // as the alert names it
  const char* word;    // in the message
  double limit;
  double spend;
};

bool has_nonzero_digit(std::string_view t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// Two amounts written with the same number of decimals: two, or as many more
// (up to ten) as it takes for neither to read as 0 unless it is, and for the
// two to differ where they do ($0.019 against a limit of $0.001).
std::pair<std::string, std::string> amounts(double a, double b) {
  std::pair<std::string, std::string> out;
  for (int decimals = 2; decimals <= 10; ++decimals) {
    out = {fmt::format("{:.{}f}", a, decimals), fmt::format("{:.{}f}", b, decimals)};
    const bool shown = (a == 0 || has_nonzero_digit(out.first)) && (b == 0 || has_nonzero_digit(out.second));
    if (shown && (a == b || out.first != out.second)) break;
  }
  return out;
}

// budget.json as an edit reads it, outside of its lock: what a read shows.
BudgetFile stored_budget_file() { return *budget_file_rule().read(platform::read_document_text(budget_path())); }

std::string unreadable_text(const std::string& why) { return "确认告警失败: budget.json 无法读取，未作修改: " + why; }

}  // namespace

Json budget_alerts(const BudgetConfig& budget, const PeriodSpend& spend, const std::vector<std::string>& acknowledged,
                   const std::string& now) {
  Json alerts = Json::array();
  if (!budget.enable_alerts) return alerts;
  const Limit limits[] = {{"daily", "今日", budget.daily_limit, spend.day},
                          {"weekly", "本周", budget.weekly_limit, spend.week},
                          {"monthly", "本月", budget.monthly_limit, spend.month}};
  for (const Limit& l : limits) {
    if (!(l.limit > 0)) continue;
    const double use = l.spend / l.limit * 100.0;
    const bool critical = use >= budget.critical_threshold;
    if (!critical && use < budget.warning_threshold) continue;
    const std::string level = critical ? "critical" : "warning";
    const std::string id = std::string(l.period) + "-" + level;
    const auto [spend_text, limit_text] = amounts(l.spend, l.limit);
    alerts.push_back(
        {{"id", id},
         {"type", level},
         {"period", l.period},
         {"threshold", critical ? budget.critical_threshold : budget.warning_threshold},
         {"currentUsage", use},
         {"spend", l.spend},
         {"limit", l.limit},
         {"title", critical ? "预算严重告警" : "预算告警"},
         {"message", fmt::format("{}花费 ${}，已达预算 ${} 的 {:.1f}%", l.word, spend_text, limit_text, use)},
         {"createdAt", now},
         {"acknowledged", std::find(acknowledged.begin(), acknowledged.end(), id) != acknowledged.end()}});
  }
  std::stable_sort(alerts.begin(), alerts.end(),
                   [](const Json& a, const Json& b) { return a["type"] == "critical" && b["type"] != "critical"; });
  return alerts;
}

std::vector<std::string> stored_acknowledgements() {
  std::vector<std::string> ids;
  const auto doc = stored_budget_file().doc;
  if (!doc || !doc->is_object()) return ids;
  const auto it = doc->find("acknowledgedAlerts");
  if (it == doc->end() || !it->is_array()) return ids;
  for (const auto& id : *it) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::expected<void, std::string> store_acknowledgements(const std::vector<std::string>& ids) {
  auto& files = platform::real_file_system();
  if (!files.exists(home::openclaw_dir())) return std::unexpected("写入配置失败: " + platform::sys_error(ENOENT).text);
  // Only the acknowledgements change: every other member stays as it is, and
  // a file that cannot be read is never written over.
  return platform::edit_document<BudgetFile>(budget_path(), budget_file_rule(),
                                             [&](BudgetFile& file) -> std::expected<bool, std::string> {
                                               if (file.unreadable)
                                                 return std::unexpected(unreadable_text(*file.unreadable));
                                               if (!file.doc) file.doc = budget_json(BudgetConfig{});
                                               (*file.doc)["acknowledgedAlerts"] = ids;
                                               return true;
                                             });
}

namespace {

std::expected<Json, std::string> current_alerts(std::vector<std::string>& acknowledged) {
  auto config = BudgetConfig::decode_record(load_budget());
  const BudgetConfig budget = config ? *config : BudgetConfig{};
  PeriodSpend spend;
  if (budget.enable_alerts) {
    for (auto [period, out] : {std::pair{"day", &spend.day}, {"week", &spend.week}, {"month", &spend.month}}) {
      TW_TRY(summary, compute_cost_summary(period, std::nullopt, std::nullopt));
      *out = summary.value("totalCost", 0.0);
    }
  }
  acknowledged = stored_acknowledgements();
  return budget_alerts(budget, spend, acknowledged, rfc3339_utc(std::chrono::system_clock::now()));
}

}  // namespace

std::expected<Json, std::string> get_budget_alerts() {
  k_log.info("[成本管理] 获取预算告警...");
  std::vector<std::string> acknowledged;
  auto alerts = current_alerts(acknowledged);
  // No sessions yet: nothing spent, nothing to tell.
  if (!alerts) return Json::array();
  // An acknowledgement ends with its alert: the next crossing is told again.
  std::vector<std::string> kept;
  for (const auto& id : acknowledged) {
    if (std::any_of(alerts->begin(), alerts->end(), [&](const Json& a) { return a["id"] == id; })) kept.push_back(id);
  }
  if (kept != acknowledged) {
    if (auto r = store_acknowledgements(kept); !r) k_log.warn("[成本管理] 更新已确认的告警失败: {}", r.error());
  }
  return std::move(*alerts);
}

std::expected<Json, std::string> acknowledge_budget_alert(const std::string& id) {
  k_log.info("[成本管理] 确认预算告警: {}", id);
  // The alerts of a file that cannot be read are the defaults': nothing to acknowledge.
  if (const auto file = stored_budget_file(); file.unreadable)
    return std::unexpected(unreadable_text(*file.unreadable));
  std::vector<std::string> acknowledged;
  auto alerts = current_alerts(acknowledged);
  // An id that names no alert (none is active, or the page's list is older
  // than the spend) has nothing to acknowledge: nothing is stored.
  if (!alerts || std::none_of(alerts->begin(), alerts->end(), [&](const Json& a) { return a["id"] == id; })) {
    return Json(nullptr);
  }
  if (std::find(acknowledged.begin(), acknowledged.end(), id) == acknowledged.end()) acknowledged.push_back(id);
  if (auto r = store_acknowledgements(acknowledged); !r) return std::unexpected(r.error());
  return Json(nullptr);
}

}  // namespace tarnwick::cost
