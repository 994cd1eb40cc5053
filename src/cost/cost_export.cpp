/*
 * Builds the cost page's price grid from the configuration and writes one period's figures to a
 * file. export_cost_report computes the period's summary and its daily analytics, pairs the daily
 * series with today's local date in a CostExport, renders that through cost_export_json or
 * cost_export_csv, and writes the text only after the target path passes the export check. Both
 * renderers date the daily series through daily_rows and day_before, and the CSV renderer passes
 * every cell through csv_cell.
 */
#include "cost/cost_export.h"

#include <chrono>

#include <fmt/format.h>

#include "cost/cost_report.h"
#include "home/export_target.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/json_member.h"
#include "util/log.h"
#include "util/try.h"

namespace tarnwick::cost {
namespace {

constexpr log::Logger k_log("tarnwick::commands::cost_management");

// Null becomes an empty cell and other non-strings their JSON text, so 1.0 stays "1.0". A string
// starting with =, +, -, @, tab or CR gets a leading apostrophe; after that, any comma, quote or
// line break wraps it in quotes with inner quotes doubled, so =HYPERLINK("x") becomes
// "'=HYPERLINK(""x"")".
std::string csv_cell(const Json& value) {
  if (!value.is_string()) return value.is_null() ? "" : value.dump();
  std::string text = value.get<std::string>();
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) text = "'" + text;
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void csv_row(std::string& out, std::initializer_list<Json> cells) {
  bool first = true;
  for (const auto& cell : cells) {
    if (!first) out += ',';
    out += csv_cell(cell);
    first = false;
  }
  // Every row ends in CRLF, the last one included.
  out += "\r\n";
}

Json daily_rows(const CostExport& f) {
  Json rows = Json::array();
  // The last item is last_day and each earlier one a day before it: with three items and last_day
  // 2026-03-01, item 0 is two days back, 2026-02-27.
  const int n = static_cast<int>(f.daily.size());
  for (int i = 0; i < n; ++i)
    rows.push_back({{"date", day_before(f.last_day, n - 1 - i)}, {"cost", f.daily[static_cast<std::size_t>(i)]}});
  return rows;
}

}  // namespace

Json provider_costs(const config::Document& config) {
  Json out = Json::array();
  const config::Document* providers = config::pointer_get(config, "/models/providers");
  if (providers == nullptr || !providers->is_object()) return out;
  for (const auto& [name, provider] : providers->items()) {
    // Providers without a models array, and models without a string id or a cost object, are
    // skipped; a provider left with no model is dropped whole. Missing numbers read as 0, and a
    // later model with the same id replaces the earlier one.
    if (!provider.is_object() || !provider.contains("models") || !provider["models"].is_array()) continue;
    Json models = Json::object();
    for (const auto& model : provider["models"]) {
      if (!model.is_object() || !model.contains("id") || !model["id"].is_string()) continue;
      const auto cost = model.find("cost");
      if (cost == model.end() || !cost->is_object()) continue;
      models[model["id"].get<std::string>()] = {{"inputCostPer1M", number_member(*cost, "input").value_or(0.0)},
                                                {"outputCostPer1M", number_member(*cost, "output").value_or(0.0)},
                                                {"contextWindow", number_member(model, "contextWindow").value_or(0.0)}};
    }
    if (!models.empty()) out.push_back({{"provider", name}, {"models", std::move(models)}});
  }
  return out;
}

std::string day_before(const std::string& day, int offset) {
  using namespace std::chrono;
  int y = 1970;
  unsigned m = 1, d = 1;
  // Text that does not yield three numbers comes back unchanged.
  if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return day;
  // Counting in sys_days carries across month, year and leap-day boundaries: 2028-03-01 less one
  // day is 2028-02-29, and a negative offset counts forward.
  const sys_days at = sys_days(year_month_day{year{y}, month{m}, std::chrono::day{d}}) - days{offset};
  const year_month_day out{at};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(out.year()), static_cast<unsigned>(out.month()),
                     static_cast<unsigned>(out.day()));
}

std::string cost_export_json(const CostExport& f) {
  Json doc = {{"summary",
               {{"period", f.summary.value("period", "")},
                {"startDate", f.summary.value("startDate", "")},
                {"endDate", f.summary.value("endDate", "")},
                {"totalCost", f.summary.value("totalCost", Json(0))},
                {"totalTokens", f.summary.value("totalTokens", Json(0))},
                {"sessionCount", f.summary.value("sessionCount", Json(0))},
                {"averageCostPerSession", f.summary.value("averageCostPerSession", Json(0))}}},
              {"models", f.summary.value("topModels", Json::array())},
              {"daily", daily_rows(f)}};
  // Invalid UTF-8 in names is replaced instead of throwing during the dump, and the file ends with
  // a newline.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string cost_export_csv(const CostExport& f) {
  std::string out;
  csv_row(out, {"period", "startDate", "endDate", "totalCost", "totalTokens", "sessionCount", "averageCostPerSession"});
  csv_row(out, {f.summary.value("period", ""), f.summary.value("startDate", ""), f.summary.value("endDate", ""),
                f.summary.value("totalCost", Json(0)), f.summary.value("totalTokens", Json(0)),
                f.summary.value("sessionCount", Json(0)), f.summary.value("averageCostPerSession", Json(0))});
  out += "\r\n";
  csv_row(out, {"provider", "model", "tokens", "cost"});
  // Only provider, model, tokens and cost are written for each model; its unpriced flag is left
  // out.
  for (const auto& m : f.summary.value("topModels", Json::array())) {
    csv_row(out, {m.value("provider", ""), m.value("model", ""), m.value("tokens", Json(0)), m.value("cost", Json(0))});
  }
  out += "\r\n";
  csv_row(out, {"date", "cost"});
  for (const auto& row : daily_rows(f)) csv_row(out, {row["date"], row["cost"]});
  return out;
}

std::expected<Json, std::string> export_cost_report(const std::string& period, const std::string& path,
                                                    const std::string& format) {
  k_log.info("[成本管理] 导出成本报告: {} -> {}", period, path);
  TW_TRY(summary, compute_cost_summary(period, std::nullopt, std::nullopt));
  // The series spans the period in whole days: 1 for day, 7 for week, 30 for month or any unknown
  // period, 365 for year.
  const auto days = static_cast<std::uint32_t>(period_seconds(period) / 86400);
  TW_TRY(analytics, get_cost_analytics(period, days));
  // Today's local date dates the last item, since the analytics end their daily series on the
  // current local day.
  const auto today = platform::local_time_now();
  CostExport figures{summary, analytics["trends"]["daily"],
                     fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day)};
  const std::string text = format == "json" ? cost_export_json(figures) : cost_export_csv(figures);
  // A refused path returns before anything is written; both failures carry the same prefix.
  if (auto refused = home::export_target_refusal(path)) return std::unexpected("导出成本报告失败: " + *refused);
  if (auto r = platform::real_file_system().write_file_with_parents(path, text, {}); !r) {
    return std::unexpected("导出成本报告失败: " + r.error().text);
  }
  // The answer is the summary itself, so the caller gets the fields of a plain get_cost_summary
  // plus exportedTo.
  Json answer = std::move(summary);
  answer["exportedTo"] = path;
  return answer;
}

}  // namespace tarnwick::cost
