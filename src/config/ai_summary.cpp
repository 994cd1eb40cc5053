#include "config/ai_summary.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "config/provider_models.h"
#include "shell/paths.h"
#include "util/json_member.h"
#include "util/log.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

std::string optional_text(const std::optional<std::string>& s) {
  return s ? fmt::format("Some(\"{}\")", *s) : std::string("None");
}

Json string_or_null(const Document* v) { return v != nullptr && v->is_string() ? Json(v->get<std::string>()) : Json(); }

// A whole number written without fraction or exponent, as an unsigned 32-bit value.
Json count(const Document* v) {
  if (v == nullptr || !v->is_number_unsigned()) return Json();
  return Json(static_cast<std::uint32_t>(v->get<std::uint64_t>()));
}

Json cost(const Document* v) {
  if (v == nullptr) return Json();
  static constexpr std::string_view k_fields[] = {"input", "output", "cacheRead", "cacheWrite"};
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  if (v->is_object()) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto it = v->find(k_fields[i]);
      if (it == v->end()) continue;
      if (!it->is_number()) return Json();
      values[i] = it->get<double>();
    }
  } else if (v->is_array() && v->size() <= 4) {
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_number()) return Json();
      values[i] = (*v)[i].get<double>();
    }
  } else {
    return Json();
  }
  Json out = Json::object();
  for (std::size_t i = 0; i < 4; ++i) out[std::string(k_fields[i])] = values[i];
  return out;
}

// The model's input kinds ("text", "image"), so that an edit can send them back.
Json input_kinds(const Document* v) {
  if (v == nullptr || !v->is_array()) return Json();
  Json out = Json::array();
  for (const auto& k : *v) {
    if (k.is_string()) out.push_back(k.get<std::string>());
  }
  return out;
}

std::vector<Json> parse_provider_models(const std::string& provider, const Document& models,
                                        const std::optional<std::string>& primary) {
  std::vector<Json> out;
  for (const auto& m : models) {
    const Document* id = find_member(m, "id");
    if (id == nullptr || !id->is_string()) continue;
    const std::string full_id = provider + "/" + id->get<std::string>();
    const Document* name = find_member(m, "name");
    const Document* reasoning = find_member(m, "reasoning");
    const bool is_primary = primary && *primary == full_id;
    Json record = Json::object();
    record["full_id"] = full_id;
    record["id"] = *id;
    record["name"] = name != nullptr && name->is_string() ? *name : *id;
    record["api_type"] = string_or_null(find_member(m, "api"));
    record["context_window"] = count(find_member(m, "contextWindow"));
    record["max_tokens"] = count(find_member(m, "maxTokens"));
    record["reasoning"] = reasoning != nullptr && reasoning->is_boolean() ? Json(reasoning->get<bool>()) : Json();
    record["cost"] = cost(find_member(m, "cost"));
    record["input"] = input_kinds(find_member(m, "input"));
    record["is_primary"] = is_primary;
    k_log.info("[AI 配置] 解析模型: {} (is_primary: {})", full_id, is_primary);
    out.push_back(std::move(record));
  }
  return out;
}

Json configured_provider(const std::string& name, const Document& entry, const std::optional<std::string>& primary) {
  k_log.info("[AI 配置] 解析 Provider: {}", name);
  const Document* base_url = find_member(entry, "baseUrl");
  const Document* key = find_member(entry, "apiKey");
  const bool has_key = key != nullptr && key->is_string();
  const Document* models = find_member(entry, "models");
  const bool has_models = models != nullptr && models->is_array();
  k_log.info("[AI 配置] Provider {} 的 models 数组: {}", name,
             has_models ? fmt::format("Some({})", models->size()) : std::string("None"));
  std::vector<Json> records;
  if (has_models) records = parse_provider_models(name, *models, primary);
  Json out = Json::object();
  out["name"] = name;
  out["base_url"] = base_url != nullptr && base_url->is_string() ? base_url->get<std::string>() : std::string();
  out["api_key"] = nullptr;
  out["api_key_masked"] = has_key ? Json(mask_api_key(key->get_ref<const std::string&>())) : Json();
  out["has_api_key"] = has_key;
  out["api_type"] = records.empty() ? string_or_null(find_member(entry, "api")) : records.front()["api_type"];
  k_log.info("[AI 配置] Provider {} 解析完成: {} 个模型", name, records.size());
  out["models"] = std::move(records);
  return out;
}

}  // namespace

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
  k_log.info("[AI 配置] 主模型: {}", optional_text(primary));
  Json available = Json::array();
  if (const auto* registry = pointer_get(doc, "/agents/defaults/models"); registry != nullptr && registry->is_object()) {
    for (auto it = registry->begin(); it != registry->end(); ++it) available.push_back(it.key());
  }
  k_log.info("[AI 配置] 可用模型数: {}", available.size());
  const auto* providers = pointer_get(doc, "/models/providers");
  k_log.info("[AI 配置] providers 节点存在: {}", providers != nullptr);
  Json configured = Json::array();
  if (providers != nullptr && providers->is_object()) {
    k_log.info("[AI 配置] 找到 {} 个 Provider", providers->size());
    for (auto it = providers->begin(); it != providers->end(); ++it) {
      configured.push_back(configured_provider(it.key(), it.value(), primary));
    }
  } else {
    k_log.info("[AI 配置] 未找到 providers 配置或格式不正确");
  }
  k_log.info("[AI 配置] ✓ 最终结果 - 主模型: {}, {} 个 Provider, {} 个可用模型", optional_text(primary), configured.size(),
             available.size());
  Json summary = Json::object();
  summary["primary_model"] = primary ? Json(*primary) : Json();
  summary["configured_providers"] = std::move(configured);
  summary["available_models"] = std::move(available);
  return summary;
}

std::expected<Json, std::string> get_ai_config() {
  k_log.info("[AI 配置] 获取 AI 配置概览...");
  k_log.info("[AI 配置] 配置文件路径: {}", shell::config_file_path());
  auto doc = load_openclaw_config();
  if (!doc) return std::unexpected(doc.error());
  return ai_config_summary(*doc);
}

}  // namespace tarnwick::config
