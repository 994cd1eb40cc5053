#pragma once
// The cost page's price grid and its export: the prices openclaw.json
// configures, and one period's figures written as CSV or JSON.
#include <expected>
#include <string>

#include "config/document.h"
#include "util/json.h"

namespace tarnwick::cost {

// One entry per provider with at least one priced model, in the document's
// order: {provider, models: {<model id>: {inputCostPer1M, outputCostPer1M,
// contextWindow}}} (contextWindow 0 when the model names none).
Json provider_costs(const config::Document& config);

// The figures of one period: its summary, per model and per local day.
// `days` is the analytics' daily series, the last item being `last_day`
// ("YYYY-MM-DD").
struct CostExport {
  Json summary;
  Json daily;  // array of numbers
  std::string last_day;
};
std::string cost_export_json(const CostExport& figures);
// Three tables one after another (summary, per model, per day), each under its
// own header line; texts that a spreadsheet would run as a formula start with '.
std::string cost_export_csv(const CostExport& figures);

// The day `offset` days before `day` ("YYYY-MM-DD").
std::string day_before(const std::string& day, int offset);

// get_cost_summary with `exportPath`: the period's figures written there (CSV
// unless `format` is "json") by the atomic writer; answers the summary with
// `exportedTo`.
std::expected<Json, std::string> export_cost_report(const std::string& period, const std::string& path,
                                                    const std::string& format);

}  // namespace tarnwick::cost
