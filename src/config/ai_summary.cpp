#include "config/ai_summary.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "config/provider_models.h"
#include "home/paths.h"
#include "util/json_member.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

// A whole number written without fraction or exponent, as an unsigned 32-bit value.
std::optional<std::uint32_t> count(const Document* v) {
  if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

std::optional<ConfiguredModel::Cost> cost(const Document* v) {
  if (v == nullptr) return std::nullopt;
  static constexpr std::string_view k_fields[] = {"input", "output", "cacheRead", "cacheWrite"};
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  if (v->is_object()) {
    for (std::size_t i = 0; i < 4; ++i) {
      const Document* field = find_member(*v, k_fields[i]);
      if (field == nullptr) continue;
      if (!field->is_number()) return std::nullopt;
      values[i] = field->get<double>();
    }
  } else if (v->is_array() && v->size() <= 4) {
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_number()) return std::nullopt;
      values[i] = (*v)[i].get<double>();
    }
  } else {
    return std::nullopt;
  }
  return ConfiguredModel::Cost{values[0], values[1], values[2], values[3]};
}

std::optional<std::vector<std::string>> input_kinds(const Document* v) {
  if (v == nullptr || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& k : *v) {
    if (k.is_string()) out.push_back(k.get<std::string>());
  }
  return out;
}

std::vector<ConfiguredModel> parse_provider_models(const std::string& provider, const Document& models,
                                                   const std::optional<std::string>& primary) {
  std::vector<ConfiguredModel> out;
  for (const auto& m : models) {
    auto id = text_member(m, "id");
    if (!id) continue;
    ConfiguredModel record;
    record.id = std::move(*id);
    record.full_id = provider + "/" + record.id;
    record.name = text_member(m, "name").value_or(record.id);
    record.api_type = text_member(m, "api");
    record.context_window = count(find_member(m, "contextWindow"));
    record.max_tokens = count(find_member(m, "maxTokens"));
    if (const auto reasoning = bool_member(m, "reasoning")) record.reasoning = *reasoning;
    record.cost = cost(find_member(m, "cost"));
    record.input = input_kinds(find_member(m, "input"));
    record.is_primary = primary && *primary == record.full_id;
    k_log.info("[AI 配置] 解析模型: {} (is_primary: {})", record.full_id, record.is_primary);
    out.push_back(std::move(record));
  }
  return out;
}

ConfiguredProvider configured_provider(const std::string& name, const Document& entry,
                                       const std::optional<std::string>& primary) {
  k_log.info("[AI 配置] 解析 Provider: {}", name);
  ConfiguredProvider out;
  out.name = name;
  out.base_url = shown_base_url(text_member(entry, "baseUrl").value_or(std::string()));
  if (const auto key = text_member(entry, "apiKey")) {
    out.has_api_key = true;
    out.api_key_masked = mask_api_key(*key);
  }
  const Document* models = find_member(entry, "models");
  const bool has_models = models != nullptr && models->is_array();
  k_log.info(
      "[AI 配置] Provider {} 的 models 数组: {}", name,
      some_or_none(has_models ? std::optional<std::int64_t>(static_cast<std::int64_t>(models->size())) : std::nullopt));
  if (has_models) out.models = parse_provider_models(name, *models, primary);
  out.api_type = out.models.empty() ? text_member(entry, "api") : out.models.front().api_type;
  k_log.info("[AI 配置] Provider {} 解析完成: {} 个模型", name, out.models.size());
  return out;
}

}  // namespace

void to_json(Json& out, const ConfiguredModel::Cost& c) {
  out = Json{{"input", c.input}, {"output", c.output}, {"cacheRead", c.cache_read}, {"cacheWrite", c.cache_write}};
}

void to_json(Json& out, const ConfiguredModel& m) {
  out = Json{{"full_id", m.full_id},
             {"id", m.id},
             {"name", m.name},
             {"api_type", optional_json(m.api_type)},
             {"context_window", optional_json(m.context_window)},
             {"max_tokens", optional_json(m.max_tokens)},
             {"reasoning", optional_json(m.reasoning)},
             {"cost", optional_json(m.cost)},
             {"input", optional_json(m.input)},
             {"is_primary", m.is_primary}};
}

void to_json(Json& out, const ConfiguredProvider& p) {
  out = Json{{"name", p.name},
             {"base_url", p.base_url},
             {"api_key", nullptr},
             {"api_key_masked", optional_json(p.api_key_masked)},
             {"has_api_key", p.has_api_key},
             {"api_type", optional_json(p.api_type)},
             {"models", p.models}};
}

std::string mask_api_key(std::string_view key) {
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < key.size(); ++i) {
    if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  const std::size_t n = starts.size();
  if (n <= 8) return "****";
  const std::string_view last = key.substr(starts[n - 4]);
  if (n < 16) return "..." + std::string(last);
  return std::string(key.substr(0, starts[4])) + "..." + std::string(last);
}

Json ai_config_summary(const Document& doc) {
  if (k_log.enabled(log::Level::debug)) k_log.debug("[AI 配置] 配置内容: {}", masked_dump(doc));
  const std::optional<std::string> primary = primary_model(doc);
  k_log.info("[AI 配置] 主模型: {}", some_or_none(primary));
  Json available = Json::array();
  if (const auto* registry = pointer_get(doc, "/agents/defaults/models");
      registry != nullptr && registry->is_object()) {
    for (auto it = registry->begin(); it != registry->end(); ++it) available.push_back(it.key());
  }
  k_log.info("[AI 配置] 可用模型数: {}", available.size());
  const auto* providers = pointer_get(doc, "/models/providers");
  k_log.info("[AI 配置] providers 节点存在: {}", providers != nullptr);
  Json configured = Json::array();
  if (providers != nullptr && providers->is_object()) {
    k_log.info("[AI 配置] 找到 {} 个 Provider", providers->size());
    for (auto it = providers->begin(); it != providers->end(); ++it) {
      configured.push_back(Json(configured_provider(it.key(), it.value(), primary)));
    }
  } else {
    k_log.info("[AI 配置] 未找到 providers 配置或格式不正确");
  }
  k_log.info("[AI 配置] ✓ 最终结果 - 主模型: {}, {} 个 Provider, {} 个可用模型", some_or_none(primary),
             configured.size(), available.size());
  Json summary = Json::object();
  summary["primary_model"] = primary ? Json(*primary) : Json();
  summary["configured_providers"] = std::move(configured);
  summary["available_models"] = std::move(available);
  return summary;
}

std::expected<Json, std::string> get_ai_config() {
  k_log.info("[AI 配置] 获取 AI 配置概览...");
  k_log.info("[AI 配置] 配置文件路径: {}", home::config_file_path());
  TW_TRY(doc, load_openclaw_config());
  return ai_config_summary(doc);
}

}  // namespace tarnwick::config
