// The cost commands: the summary and analytics over the transcripts, the budget
// settings and the saving suggestions.
#include "cost/cost_commands.h"

#include "config/document.h"
#include "cost/budget.h"
#include "cost/budget_alerts.h"
#include "cost/cost_export.h"
#include "cost/cost_report.h"
#include "dispatch/args.h"
#include "util/log.h"
#include "util/try.h"

namespace tarnwick::cost {

using dispatch::arg;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::optional_arg;

namespace {

constexpr log::Logger k_log("tarnwick::commands::cost_management");

}  // namespace

void register_cost_commands(CommandTable& table) {
  auto area = table.area("cost");
  area.add("get_cost_summary", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(period, arg<std::string>(call, "period"));
    TW_TRY(start, optional_arg<std::string>(call, "startDate"));
    TW_TRY(end, optional_arg<std::string>(call, "endDate"));
    TW_TRY(export_path, optional_arg<std::string>(call, "exportPath"));
    TW_TRY(export_format, optional_arg<std::string>(call, "exportFormat"));
    if (export_path) return export_cost_report(period, *export_path, export_format.value_or("csv"));
    return compute_cost_summary(period, start, end);
  });
  area.add("get_cost_analytics", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(period, arg<std::string>(call, "period"));
    TW_TRY(days, arg<std::uint32_t>(call, "days"));
    return get_cost_analytics(period, days);
  });
  area.add("get_budget_config", [](const CommandRequest&) -> CommandReply { return load_budget(); });
  area.add("save_budget_config", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(config, arg<BudgetConfig>(call, "config"));
    TW_TRY(backup, save_budget(config));
    // A file that could not be read was kept beside the new one: the answer names it.
    if (backup) return Json{{"backup", *backup}};
    return Json(nullptr);
  });
  area.add("get_cost_optimizations", [](const CommandRequest&) -> CommandReply {
    auto month = compute_cost_summary("month", std::nullopt, std::nullopt);
    return cost_optimizations(month ? month->value("totalCost", 0.0) : 0.0);
  });
  area.add("get_budget_alerts", [](const CommandRequest&) -> CommandReply { return get_budget_alerts(); });
  area.add("get_provider_costs", [](const CommandRequest&) -> CommandReply {
    k_log.info("[成本管理] 获取提供商定价信息...");
    auto config = config::load_openclaw_config();
    if (!config) return std::unexpected("读取模型价格失败: " + config.error());
    return provider_costs(*config);
  });
  area.add("acknowledge_budget_alert", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(id, arg<std::string>(call, "alertId"));
    return acknowledge_budget_alert(id);
  });
  // Nothing here can carry a suggestion out: the answer says so, and the page
  // tells the user instead of reporting success.
  area.add("apply_cost_optimization", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(id, arg<std::string>(call, "optimizationId"));
    k_log.info("[成本管理] 应用成本优化: {}", id);
    return Json{{"applied", false}};
  });
}

}  // namespace tarnwick::cost
