/*
 * Reads, checks and saves the cost budget record in budget.json under the agent home, and builds
 * fixed cost-saving suggestions. Decoding uses tables of Field entries, each pairing a key with a
 * decoder and a member pointer. read_fields walks a table over an object, or over an array taken
 * by position. In strict mode (decode_record) the first error is returned. In lenient mode
 * (read_budget_text, load_budget) bad keys are noted and their defaults kept. save_budget checks
 * the limits and the directory, then edits the file through edit_document, moving an unreadable
 * file aside and carrying unknown stored members over.
 */
#include "cost/budget.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "config/document.h"
#include "dispatch/args.h"
#include "home/paths.h"
#include "util/json_read.h"
#include "util/log.h"

namespace tarnwick::cost {

using dispatch::ArgDecoder;
using dispatch::invalid_type_text;
using dispatch::invalid_value_text;
using home::openclaw_dir;

namespace {

constexpr log::Logger k_log("tarnwick::commands::cost_management");

// Argument decoders are reused so errors read the same as those for command arguments.
std::expected<double, std::string> read_float(const Json& v) { return ArgDecoder<double>::decode(v); }

// Unsigned values are clamped to 1000 before conversion so a huge value cannot wrap negative; 1000
// then fails the range check. For example, 300 and 2^64−1 both give an invalid value, as does −1,
// while 2.5 or "7" gives an invalid type.
std::expected<std::uint8_t, std::string> read_u8(const Json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    const std::int64_t i = v.is_number_unsigned()
                               ? static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 1000))
                               : v.get<std::int64_t>();
    if (i < 0 || i > 255) return std::unexpected(invalid_value_text(v, "u8"));
    return static_cast<std::uint8_t>(i);
  }
  return std::unexpected(invalid_type_text(v, "u8"));
}

std::expected<bool, std::string> read_bool(const Json& v) { return ArgDecoder<bool>::decode(v); }
std::expected<std::string, std::string> read_text(const Json& v) { return ArgDecoder<std::string>::decode(v); }

// One field of a record: its key and how to read it into the record.
template <typename Record>
struct Field {
  const char* key;
  std::function<std::optional<std::string>(const Json&, Record&)> read;  // the error, if any
};

template <typename Record, typename T>
Field<Record> field_of(const char* key, std::expected<T, std::string> (*decode)(const Json&), T Record::*member) {
  return {key, [decode, member](const Json& v, Record& r) -> std::optional<std::string> {
            auto d = decode(v);
            if (!d) return d.error();
            r.*member = std::move(*d);
            return std::nullopt;
          }};
}

const std::vector<Field<PreferredModels>>& preferred_fields() {
  // Table order is also the order of the array form: element i is read by field i.
  static const std::vector<Field<PreferredModels>> k_fields{
      field_of("primary", &read_text, &PreferredModels::primary),
      field_of("fallback", &read_text, &PreferredModels::fallback),
      field_of("costThreshold", &read_float, &PreferredModels::cost_threshold),
  };
  return k_fields;
}

// Reads the fields of a record given as an object or as an array of its
// values. Strict: the first problem is the answer. Lenient (`ignored` given):
// a missing or unusable value keeps its default and its key is noted.
template <typename Record>
std::optional<std::string> read_fields(const Json& v, const std::vector<Field<Record>>& fields, std::string_view name,
                                       Record& out, std::vector<std::string>* ignored, const std::string& prefix) {
  // Used when the whole value is unusable, so every key of this table is noted with the prefix.
  const auto note_all = [&] {
    for (const auto& f : fields) ignored->push_back(prefix + f.key);
  };
  if (!v.is_object() && !v.is_array()) {
    if (ignored != nullptr) note_all();
    return invalid_type_text(v, "struct " + std::string(name));
  }
  // The array form must match the field count exactly. For example, seven elements for
  // BudgetConfig's eight fields is rejected as a whole.
  if (v.is_array() && v.size() != fields.size()) {
    if (ignored != nullptr) note_all();
    return fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), name, fields.size());
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    const Json* value = nullptr;
    if (v.is_array()) {
      value = &v[i];
    } else if (const auto it = v.find(f.key); it != v.end()) {
      value = &*it;
    }
    std::optional<std::string> error;
    if (value == nullptr) {
      // A missing key is an error in strict mode and a noted default in lenient mode. Object keys
      // not in the table are never looked at.
      error = "missing field `" + std::string(f.key) + "`";
    } else {
      error = f.read(*value, out);
    }
    if (!error) continue;
    if (ignored == nullptr) return error;
    ignored->push_back(prefix + f.key);
  }
  return std::nullopt;
}

const std::vector<Field<BudgetConfig>>& budget_fields() {
  static const std::vector<Field<BudgetConfig>> k_fields{
      field_of("dailyLimit", &read_float, &BudgetConfig::daily_limit),
      field_of("weeklyLimit", &read_float, &BudgetConfig::weekly_limit),
      field_of("monthlyLimit", &read_float, &BudgetConfig::monthly_limit),
      field_of("warningThreshold", &read_u8, &BudgetConfig::warning_threshold),
      field_of("criticalThreshold", &read_u8, &BudgetConfig::critical_threshold),
      field_of("enableAlerts", &read_bool, &BudgetConfig::enable_alerts),
      field_of("autoOptimize", &read_bool, &BudgetConfig::auto_optimize),
  };
  return k_fields;
}

// The eight keys: the seven plain ones and the nested record.
std::optional<std::string> read_budget(const Json& v, BudgetConfig& out, std::vector<std::string>* ignored) {
  // Copies the shared static table so that appending the nested field leaves it unchanged; the
  // copy has eight entries.
  auto fields = budget_fields();
  // Nested problems are noted with the "preferredModels." prefix, for example
  // "preferredModels.fallback". In lenient mode this reader never returns an error, so the outer
  // key is not noted as well, and the partly read record replaces the default. In strict mode the
  // nested error is passed up.
  fields.push_back({"preferredModels", [ignored](const Json& value, BudgetConfig& r) -> std::optional<std::string> {
                      PreferredModels models;
                      auto error = read_fields(value, preferred_fields(), "PreferredModels", models, ignored,
                                               "preferredModels.");
                      if (error && ignored == nullptr) return error;
                      r.preferred_models = std::move(models);
                      return std::nullopt;
                    }});
  return read_fields(v, fields, "BudgetConfig", out, ignored, "");
}

// Number text as JSON writes it, for example 1.5 as "1.5".
std::string float_text(double v) { return Json(v).dump(); }

}  // namespace

std::expected<BudgetConfig, std::string> BudgetConfig::decode_record(const Json& value) {
  BudgetConfig config;
  if (auto error = read_budget(value, config, nullptr)) return std::unexpected(*error);
  return config;
}

Json budget_json(const BudgetConfig& c) {
  const PreferredModels& p = c.preferred_models;
  return {{"dailyLimit", c.daily_limit},
          {"weeklyLimit", c.weekly_limit},
          {"monthlyLimit", c.monthly_limit},
          {"warningThreshold", c.warning_threshold},
          {"criticalThreshold", c.critical_threshold},
          {"enableAlerts", c.enable_alerts},
          {"autoOptimize", c.auto_optimize},
          {"preferredModels", {{"primary", p.primary}, {"fallback", p.fallback}, {"costThreshold", p.cost_threshold}}}};
}

std::string budget_file_text(const BudgetConfig& config) {
  // Two-space indent; invalid UTF-8 is replaced rather than thrown on.
  return budget_json(config).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string budget_debug_form(const BudgetConfig& c) {
  const PreferredModels& p = c.preferred_models;
  // Strings go through Json dump, so they appear quoted and escaped.
  return fmt::format(
      "BudgetConfig {{ daily_limit: {}, weekly_limit: {}, monthly_limit: {}, warning_threshold: {}, "
      "critical_threshold: {}, enable_alerts: {}, auto_optimize: {}, preferred_models: PreferredModels {{ "
      "primary: {}, fallback: {}, cost_threshold: {} }} }}",
      float_text(c.daily_limit), float_text(c.weekly_limit), float_text(c.monthly_limit), c.warning_threshold,
      c.critical_threshold, c.enable_alerts, c.auto_optimize, Json(p.primary).dump(), Json(p.fallback).dump(),
      float_text(p.cost_threshold));
}

StoredBudget read_budget_text(std::string_view text) {
  StoredBudget stored;
  auto doc = config::parse_document(text);
  // The parsed document is turned into plain Json by dumping and reparsing it. A parse failure at
  // either step leaves null, which read_fields rejects as the wrong type, so every top-level key
  // is noted and all defaults are kept.
  read_budget(doc ? parse_json<Json>(doc->dump()).value_or(Json()) : Json(), stored.config, &stored.ignored);
  return stored;
}

std::string budget_path() { return (std::filesystem::path(openclaw_dir()) / "budget.json").string(); }

Json load_budget() {
  auto& files = platform::real_file_system();
  k_log.info("[成本管理] 获取预算配置...");
  StoredBudget stored;
  // A missing file gives the defaults with an empty ignored list.
  if (const std::string path = budget_path(); files.exists(path)) {
    auto text = files.read(path);
    // A file that exists but cannot be read is treated like empty text.
    stored = text ? read_budget_text(*text) : read_budget_text("");
    if (!stored.ignored.empty()) {
      k_log.warn("[成本管理] budget.json 中无法读取的设置已按默认值处理: {}", fmt::join(stored.ignored, ", "));
    }
  }
  Json answer = budget_json(stored.config);
  answer["ignored"] = stored.ignored;
  return answer;
}

platform::DocumentRule<BudgetFile> budget_file_rule(const platform::ReplaceOptions& mode) {
  platform::DocumentRule<BudgetFile> rule;
  // A read error, a parse failure or a top-level value that is neither object nor array sets
  // `unreadable`. No text leaves both members empty. The array form is normalised through a
  // lenient read into the keyed object form, so a save can merge by key.
  rule.read = [](const platform::ReadText& text) -> std::expected<BudgetFile, std::string> {
    BudgetFile file;
    if (!text) {
      file.unreadable = text.error().text;
    } else if (*text) {
      if (auto record = config::parse_document(**text); !record) {
        file.unreadable = record.error();
      } else if (record->is_array()) {
        file.doc = budget_json(read_budget_text(**text).config);
      } else if (record->is_object()) {
        file.doc = parse_json<Json>(**text).value_or(Json::object());  // the same text, its members in order
      } else {
        file.unreadable = fmt::format("the file holds {}, not a record", config::type_name(*record));
      }
    }
    return file;
  };
  rule.write = [](const BudgetFile& file) -> std::expected<std::string, std::string> {
    // No document is written as an empty object, with the same layout as budget_file_text.
    return file.doc.value_or(Json::object()).dump(2, ' ', false, Json::error_handler_t::replace);
  };
  rule.mode = mode;
  rule.write_failure = "写入配置失败: ";
  return rule;
}

namespace {

std::optional<std::string> limit_fault(const BudgetConfig& c) {
  for (const auto& [key, value] :
       {std::pair{"dailyLimit", c.daily_limit}, {"weeklyLimit", c.weekly_limit}, {"monthlyLimit", c.monthly_limit}}) {
    // The negated test also rejects NaN, since every comparison with NaN is false. The range is
    // inclusive: 0 and k_max_limit pass, −1 fails.
    if (!(value >= 0 && value <= k_max_limit)) {
      return fmt::format("保存预算配置失败: {} 必须是 0 到 {} 之间的数，收到 {}", key, float_text(k_max_limit),
                         float_text(value));
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> save_budget(const BudgetConfig& config,
                                                                   const platform::ReplaceOptions& options) {
  auto& files = platform::real_file_system();
  k_log.info("[成本管理] 保存预算配置: {}", budget_debug_form(config));
  // Limits are checked before any file is touched, so a refused save changes nothing.
  if (auto fault = limit_fault(config)) return std::unexpected(*fault);
  // The agent home is OpenClaw's to create; a save (and its lock) never makes it.
  if (!files.exists(openclaw_dir())) return std::unexpected("写入配置失败: " + platform::sys_error(ENOENT).text);
  const std::string path = budget_path();
  // A folder where the file belongs is not a file that cannot be read: it is
  // not ours to move aside, and nothing can be written there.
  if (auto at = files.entry(path); at && at->kind == platform::EntryKind::folder) {
    return std::unexpected("写入配置失败: " + platform::sys_error(EISDIR).text);
  }
  // Holds the backup's name when an unreadable file was moved aside; otherwise it is returned
  // empty.
  std::optional<std::string> backup;
  const platform::DocumentChange<BudgetFile> change = [&](BudgetFile& file) -> std::expected<bool, std::string> {
    if (file.unreadable) {
      // Nothing of it can be kept member by member: the file itself is kept.
      auto kept =
          config::keep_dated_backup(path, [&](const std::string& name) { return files.rename_new(path, name); });
      // If keeping the backup fails, the save stops before anything is written.
      if (!kept) return std::unexpected("写入配置失败: 无法保留读不出的 budget.json: " + kept.error());
      k_log.warn("[成本管理] budget.json 无法读取 ({})，原文件已保留为 {}", *file.unreadable, *kept);
      backup = std::move(*kept);
      // Dropped so nothing from the unreadable file is merged below.
      file.doc.reset();
    }
    Json next = budget_json(config);
    // The new values win. Stored members under other keys are carried over; for example, stored
    // {"dailyLimit": 1, "note": "x"} keeps "note" beside the new limit.
    if (file.doc && file.doc->is_object()) {
      for (const auto& [key, value] : file.doc->items()) {
        if (!next.contains(key)) next[key] = value;
      }
    }
    file.doc = std::move(next);
    return true;
  };
  if (auto saved = platform::edit_document(path, budget_file_rule(options), change); !saved) {
    return std::unexpected(saved.error());
  }
  return backup;
}

Json cost_optimizations(double month_spend) {
  k_log.info("[成本管理] 获取成本优化建议...");
  // Each suggestion saves its share of what is left after the one before it,
  // so together they never save more than was spent.
  const double spend = month_spend > 0 ? month_spend : 0.0;
  const double first = spend * 0.90;
  // For a spend of 100, the first suggestion saves 90 and the second saves (100 − 90) × 0.15 =
  // 1.5, for 91.5 in total.
  const double second = (spend - first) * 0.15;
  const auto item = [](const char* id, const char* type, const char* title, const char* description, double savings,
                       int percent, const char* difficulty, const char* impact, bool automatic) {
    return Json{{"id", id},
                {"type", type},
                {"title", title},
                {"description", description},
                {"estimatedSavings", savings},
                {"estimatedSavingsPercent", percent},
                {"difficulty", difficulty},
                {"impact", impact},
                {"implemented", false},
                {"autoApplicable", automatic}};
  };
  // Ids are fixed, `implemented` is always false, and only the first suggestion can be applied
  // automatically.
  return Json::array({item("1", "model_switch", "切换到更经济的模型", "将 GPT-4o 切换到 GPT-4o-mini 可节省 90% 成本",
                           first, 90, "easy", "high", true),
                      item("2", "context_reduction", "优化上下文长度", "启用智能上下文压缩，保留关键信息", second, 15,
                           "medium", "medium", false)});
}

}  // namespace tarnwick::cost
