#pragma once
// The budget settings in <agent home>/budget.json, the program's own settings
// file, and the fixed saving suggestions of the cost page.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/document_edit.h"
#include "platform/file_system.h"
#include "util/json.h"

namespace tarnwick::cost {

struct PreferredModels {
  std::string primary = "gpt-4o";
  std::string fallback = "gpt-4o-mini";
  double cost_threshold = 0.1;
};

struct BudgetConfig {
  double daily_limit = 1.0;
  double weekly_limit = 5.0;
  double monthly_limit = 20.0;
  std::uint8_t warning_threshold = 80;
  std::uint8_t critical_threshold = 95;
  bool enable_alerts = true;
  bool auto_optimize = false;
  PreferredModels preferred_models;

  // The command argument: every key required, as an object or as an array of
  // the values in order; errors in the argument decoder's words.
  static std::expected<BudgetConfig, std::string> decode_record(const Json& value);
};

// The record as budget.json and the commands carry it (camelCase keys, in order).
Json budget_json(const BudgetConfig& config);
// budget.json's text: two-space indentation, no newline at the end.
std::string budget_file_text(const BudgetConfig& config);
// The record's debug form, for the log.
std::string budget_debug_form(const BudgetConfig& config);

// A stored record: every usable value, the default for each missing or unusable
// one, and the keys so replaced ("preferredModels.primary" for nested ones).
struct StoredBudget {
  BudgetConfig config;
  std::vector<std::string> ignored;
};
StoredBudget read_budget_text(std::string_view text);

std::string budget_path();

// budget.json as an edit reads it: its members in their stored order (the
// array form read as the record), none when it is missing, and why it cannot be
// read as a record when it cannot (a read error, not UTF-8, not JSON, neither
// an object nor the array of the values).
struct BudgetFile {
  std::optional<Json> doc;
  std::optional<std::string> unreadable;
};
// The rule of its edits: read as above, written two-space indented without a
// final line break; lock and write failures "写入配置失败: {}".
platform::DocumentRule<BudgetFile> budget_file_rule(const platform::ReplaceOptions& mode = {});

// The answer of get_budget_config: the record and `ignored`.
Json load_budget();
// Writes the record into budget.json under its lock, keeping the members it
// does not hold (the acknowledged alerts, others' members); the agent home
// must exist. A file that cannot be read as a record is kept beside it as
// "budget.json.<date>-<time>.bak" (its name is answered), as an import keeps
// the former document. A limit must be a number from 0 to `k_max_limit`.
// Errors: "保存预算配置失败: {}" for a value, "写入配置失败: {}" for the file.
inline constexpr double k_max_limit = 1e9;
std::expected<std::optional<std::string>, std::string> save_budget(const BudgetConfig& config,
                                                                   const platform::ReplaceOptions& options = {});

// The two suggestions, their savings reckoned on the last month's spend.
Json cost_optimizations(double month_spend);

}  // namespace tarnwick::cost
