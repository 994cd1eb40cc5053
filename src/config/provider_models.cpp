/*
 * Edits the model-provider parts of openclaw.json: provider entries under models.providers, the
 * available-model registry under agents.defaults.models, and the primary model under
 * agents.defaults.model. Incoming models are decoded from objects or field-ordered arrays, checked
 * by check_provider, and merged into the stored entries so that members the page does not send
 * survive. Each command body logs, runs its apply_ function inside edit_openclaw_config and turns
 * the outcome into a message. An apply_ function that fails hands its error back unchanged.
 */
#include "config/provider_models.h"

#include <fmt/format.h>

#include <array>
#include <chrono>

#include "dispatch/args.h"
#include "util/log.h"
#include "util/secrets.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {

using dispatch::ArgDecoder;
using dispatch::invalid_type_text;

namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

// This is also the field order of a model's array form: element i maps to k_model_fields[i], so
// decode_record reads values[0] as id and values[7] as cost.
constexpr std::array<std::string_view, 8> k_model_fields = {"id",        "name",      "api", "input", "contextWindow",
                                                            "maxTokens", "reasoning", "cost"};
// The same order serves the cost array form and the pairing of keys with ModelCostConfig members
// in model_cost.
constexpr std::array<std::string_view, 4> k_cost_fields = {"input", "output", "cacheRead", "cacheWrite"};

// The values of a record by field, from its object form or its array form.
template <std::size_t N>
std::expected<std::array<const Json*, N>, std::string> record_values(const Json& v,
                                                                     const std::array<std::string_view, N>& fields,
                                                                     std::size_t min_len, std::string_view what) {
  // Slots stay null for fields missing from an object or lying past the end of a short array, and
  // callers treat a null slot as absent.
  std::array<const Json*, N> values{};
  if (v.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (const auto it = v.find(fields[i]); it != v.end()) values[i] = &*it;
    }
  } else if (v.is_array()) {
    // An array must hold between min_len and N elements. For a model, [id, name] is the shortest
    // accepted form, and nine elements are refused.
    if (v.size() < min_len || v.size() > N) {
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", v.size(), what, N));
    }
    for (std::size_t i = 0; i < v.size(); ++i) values[i] = &v[i];
  } else {
    return std::unexpected(invalid_type_text(v, what));
  }
  return values;
}

// Both absence and JSON null give an empty optional. Any other value must decode, and a decoding
// error is tagged with the field name.
template <typename T>
std::expected<std::optional<T>, std::string> optional_value(const Json* v, std::string_view field) {
  if (v == nullptr || v->is_null()) return std::optional<T>{};
  auto d = ArgDecoder<T>::decode(*v);
  if (!d) return std::unexpected(fmt::format("{} at field `{}`", d.error(), field));
  return std::optional<T>(std::move(*d));
}

// Only absence counts as missing here. A present value, null included, goes to the decoder, which
// decides whether to accept it.
template <typename T>
std::expected<T, std::string> required_value(const Json* v, std::string_view field) {
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", field));
  auto d = ArgDecoder<T>::decode(*v);
  if (!d) return std::unexpected(fmt::format("{} at field `{}`", d.error(), field));
  return d;
}

Document number(double d) { return Document(d); }

bool is_known_api(std::string_view api) {
  for (const auto known : openclaw_model_apis()) {
    if (known == api) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string_view>& items) {
  std::string out;
  for (const auto item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::string effective_api(const ModelConfig& m, const std::string& provider_api) {
  // An empty API type is no choice: OpenClaw accepts only a named dialect.
  return m.api && !m.api->empty() ? *m.api : provider_api;
}

// Finds the stored model with the same id, so that a model saved again can keep its unsent
// members. Non-object models and a models member that is not an array are ignored.
const Document* stored_model(const Document* stored_entry, const std::string& id) {
  if (stored_entry == nullptr || !stored_entry->is_object()) return nullptr;
  const auto models = stored_entry->find("models");
  if (models == stored_entry->end() || !models->is_array()) return nullptr;
  for (const auto& m : *models) {
    if (m.is_object()) {
      const auto it = m.find("id");
      if (it != m.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &m;
    }
  }
  return nullptr;
}

// If no cost is sent, the stored cost object is kept whole, or all four prices become 0. If a cost
// is sent, each given price overwrites its key, and each missing one keeps a stored number or
// becomes 0. Example: stored {input:2, output:"x"} with sent {input:1} gives input 1, output 0,
// cacheRead 0, cacheWrite 0.
Document model_cost(const ModelConfig& m, const Document* stored) {
  const Document* stored_cost = nullptr;
  if (stored != nullptr) {
    if (const auto it = stored->find("cost"); it != stored->end() && it->is_object()) stored_cost = &*it;
  }
  if (!m.cost) {
    if (stored_cost != nullptr) return *stored_cost;
    return {{"cacheRead", 0}, {"cacheWrite", 0}, {"input", 0}, {"output", 0}};
  }
  Document cost = stored_cost != nullptr ? *stored_cost : Document::object();
  const std::array<std::optional<double>, 4> given = {m.cost->input, m.cost->output, m.cost->cache_read,
                                                      m.cost->cache_write};
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string key(k_cost_fields[i]);
    if (given[i]) {
      cost[key] = number(*given[i]);
    } else if (!cost.contains(key) || !cost[key].is_number()) {
      cost[key] = number(0.0);
    }
  }
  return cost;
}

// Starts from the stored model, so members such as headers stay. id, name, api and cost are
// written on every save.
Document model_entry(const ModelConfig& m, const std::string& provider_api, const Document* stored) {
  Document e = stored != nullptr ? *stored : Document::object();
  e["id"] = m.id;
  e["name"] = m.name;
  e["api"] = effective_api(m, provider_api);
  // A non-empty sent list replaces the stored one. An empty sent list becomes ["text"], and so
  // does no list when the stored input is missing or not an array. Otherwise the stored input
  // stays.
  if (m.input && !m.input->empty()) {
    e["input"] = *m.input;
  } else if (m.input || !e.contains("input") || !e["input"].is_array()) {
    e["input"] = Document::array({"text"});
  }
  // Limits and reasoning are written only when sent, so a stored value survives a save that omits
  // them.
  if (m.context_window) e["contextWindow"] = *m.context_window;
  if (m.max_tokens) e["maxTokens"] = *m.max_tokens;
  if (m.reasoning) e["reasoning"] = *m.reasoning;
  e["cost"] = model_cost(m, stored);
  return e;
}

// Gives keys of the form "provider/id", the prefix that apply_delete_provider matches when it
// clears a provider's registrations.
std::string registration_key(std::string_view provider, std::string_view id) {
  return fmt::format("{}/{}", provider, id);
}

// A registration holds the model's alias and parameters; saving the model again
// must not wipe them.
void register_model(Document& registry, const std::string& key) {
  // A missing key is created by operator[] and then set to {}. A slot holding a non-object is
  // reset the same way.
  auto& slot = registry[key];
  if (!slot.is_object()) slot = Document::object();
}

}  // namespace

// Every cost field is optional, so min_len 0 accepts an empty array or object. A field that is
// present must decode as a double.
std::expected<ModelCostConfig, std::string> ModelCostConfig::decode_record(const Json& v) {
  TW_TRY(values, record_values(v, k_cost_fields, 0, "struct ModelCostConfig"));
  ModelCostConfig c;
  std::array<std::optional<double>*, 4> out = {&c.input, &c.output, &c.cache_read, &c.cache_write};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (values[i] == nullptr) continue;
    TW_TRY(d, required_value<double>(values[i], k_cost_fields[i]));
    *out[i] = d;
  }
  return c;
}

// Only id and name are required, which is why the array form needs at least two elements.
std::expected<ModelConfig, std::string> ModelConfig::decode_record(const Json& v) {
  TW_TRY(values, record_values(v, k_model_fields, 2, "struct ModelConfig"));
  ModelConfig m;
  TW_TRY(id, required_value<std::string>(values[0], "id"));
  TW_TRY(name, required_value<std::string>(values[1], "name"));
  TW_TRY(api, optional_value<std::string>(values[2], "api"));
  m.id = std::move(id);
  m.name = std::move(name);
  m.api = std::move(api);
  if (values[3] != nullptr) {  // absent means none; null is refused
    TW_TRY(input, required_value<std::vector<std::string>>(values[3], "input"));
    m.input = std::move(input);
  }
  TW_TRY(context_window, optional_value<std::uint32_t>(values[4], "contextWindow"));
  TW_TRY(max_tokens, optional_value<std::uint32_t>(values[5], "maxTokens"));
  TW_TRY(reasoning, optional_value<bool>(values[6], "reasoning"));
  TW_TRY(cost, optional_value<ModelCostConfig>(values[7], "cost"));
  m.context_window = context_window;
  m.max_tokens = max_tokens;
  m.reasoning = reasoning;
  m.cost = cost;
  return m;
}

const std::vector<std::string_view>& openclaw_model_apis() {
  static const std::vector<std::string_view> k_apis = {
      "openai-completions",   "openai-responses", "openai-codex-responses",  "anthropic-messages",
      "google-generative-ai", "github-copilot",   "bedrock-converse-stream", "ollama"};
  return k_apis;
}

// Stops at the first fault found. It checks the provider name, then the base URL, then each model
// in order.
std::expected<void, std::string> check_provider(const ProviderInput& p) {
  const std::string prefix = "保存 Provider 失败: ";
  if (auto fault = name_fault("Provider 名称", p.name)) return std::unexpected(prefix + *fault);
  if (p.base_url.empty()) return std::unexpected(prefix + "Base URL 不能为空");
  for (const auto& m : p.models) {
    if (auto fault = name_fault("模型 ID ", m.id)) return std::unexpected(prefix + *fault);
    const std::string id = quoted_value(m.id);
    if (m.name.empty()) return std::unexpected(prefix + fmt::format("模型 {} 的名称不能为空", id));
    // The API checked is the one model_entry will write: the model's own when non-empty, else the
    // provider's.
    if (const auto api = effective_api(m, p.api_type); !is_known_api(api)) {
      return std::unexpected(prefix + fmt::format("模型 {} 的 API 类型 \"{}\" 不是 OpenClaw 支持的类型 (可用: {})", id,
                                                  quoted_value(api), joined(openclaw_model_apis())));
    }
    // A model with no input list passes here, and model_entry later writes ["text"] for it.
    for (const auto& kind : m.input.value_or(std::vector<std::string>{})) {
      if (kind != "text" && kind != "image") {
        return std::unexpected(prefix +
                               fmt::format("模型 {} 的输入类型 \"{}\" 不是 OpenClaw 支持的类型 (可用: text, image)", id,
                                           quoted_value(kind)));
      }
    }
    // These compare an optional with 0, so an absent limit compares unequal and passes. Only a
    // limit sent as 0 is refused.
    if (m.context_window == 0u) return std::unexpected(prefix + fmt::format("模型 {} 的 contextWindow 必须大于 0", id));
    if (m.max_tokens == 0u) return std::unexpected(prefix + fmt::format("模型 {} 的 maxTokens 必须大于 0", id));
  }
  return {};
}

std::string shown_base_url(std::string_view stored) {
  std::string shown(stored);
  mask_secrets_in(shown);
  return shown;
}

std::expected<KeySource, std::string> apply_save_provider(Document& doc, const ProviderInput& p, std::string_view now) {
  TW_TRY(providers, object_at(doc, {"models", "providers"}));
  TW_TRY(registry, object_at(doc, {"agents", "defaults", "models"}));
  const auto found = providers->find(p.name);
  const Document* stored = found != providers->end() && found->is_object() ? &*found : nullptr;

  // Members the page does not send (api, auth, headers, a key given as an env
  // reference, a model's headers and compat) stay as they were.
  Document entry = stored != nullptr ? *stored : Document::object();
  // The address as the page was shown it, its secrets masked, keeps the stored one.
  if (const auto url = entry.find("baseUrl");
      url == entry.end() || !url->is_string() || shown_base_url(url->get_ref<const std::string&>()) != p.base_url) {
    // A stored baseUrl that is missing or not a string is replaced as well.
    entry["baseUrl"] = p.base_url;
  }
  // The models array is rebuilt from the sent list. Stored models that are not sent are dropped,
  // and sent ones merge with their stored namesakes.
  Document models = Document::array();
  for (const auto& m : p.models) models.push_back(model_entry(m, p.api_type, stored_model(stored, m.id)));
  entry["models"] = std::move(models);
  KeySource key = KeySource::none;
  // An empty or absent key leaves any stored apiKey in place and reports kept. none means no key
  // was sent or stored.
  if (p.api_key && !p.api_key->empty()) {
    entry["apiKey"] = *p.api_key;
    key = KeySource::given;
  } else if (entry.contains("apiKey")) {
    key = KeySource::kept;
  }
  (*providers)[p.name] = std::move(entry);
  // Registration only adds. Registrations of models dropped from the provider remain in the
  // registry.
  for (const auto& m : p.models) register_model(*registry, registration_key(p.name, m.id));
  // The timestamp comes from the caller. save_provider passes the current UTC time formatted by
  // rfc3339_utc.
  TW_TRY(meta, object_at(doc, {"meta"}));
  (*meta)["lastTouchedAt"] = now;
  return key;
}

// The string form is checked first. When model is an object, the second pointer reaches its
// primary member. Any other type gives nothing.
std::optional<std::string> primary_model(const Document& doc) {
  const auto* model = pointer_get(doc, "/agents/defaults/model");
  if (model != nullptr && model->is_string()) return model->get<std::string>();
  const auto* primary = pointer_get(doc, "/agents/defaults/model/primary");
  if (primary != nullptr && primary->is_string()) return primary->get<std::string>();
  return std::nullopt;
}

std::expected<void, std::string> apply_delete_provider(Document& doc, std::string_view provider) {
  // Matching on "name/" rather than the bare name keeps provider "a" from claiming the
  // registration "ab/x".
  const std::string prefix = std::string(provider) + "/";
  bool removed = false;
  if (doc.is_object()) {
    if (auto* providers = pointer_get(doc, "/models/providers"); providers != nullptr && providers->is_object()) {
      removed = providers->erase(std::string(provider)) > 0;
    }
    if (auto* registry = pointer_get(doc, "/agents/defaults/models"); registry != nullptr && registry->is_object()) {
      // erase returns the following iterator, so the loop advances by itself only when nothing was
      // erased.
      for (auto it = registry->begin(); it != registry->end();) {
        const bool his = it.key().starts_with(prefix);
        removed = removed || his;
        it = his ? registry->erase(it) : std::next(it);
      }
    }
    // OpenClaw refuses a null primary model: the member goes instead.
    if (auto* defaults = pointer_get(doc, "/agents/defaults");
        defaults != nullptr && defaults->is_object() && defaults->contains("model")) {
      auto& model = (*defaults)["model"];
      if (model.is_string() && model.get_ref<const std::string&>().starts_with(prefix)) {
        defaults->erase("model");
        removed = true;
      } else if (model.is_object() && model.contains("primary") && model["primary"].is_string() &&
                 model["primary"].get_ref<const std::string&>().starts_with(prefix)) {
        model.erase("primary");
        removed = true;
      }
    }
  }
  // Nothing of it was there: nothing is written, and no deletion is reported.
  if (!removed) return std::unexpected(fmt::format("删除 Provider 失败: Provider {} 不存在", quoted_value(provider)));
  return {};
}

// The model id must pass name_fault. A model that is an object keeps its other members, and only
// primary is set.
std::expected<void, std::string> apply_set_primary_model(Document& doc, std::string_view model_id) {
  if (auto fault = name_fault("模型 ID ", model_id)) return std::unexpected("设置主模型失败: " + *fault);
  TW_TRY(defaults, object_at(doc, {"agents", "defaults"}));
  auto& model = (*defaults)["model"];
  if (model.is_string()) model = Document::object();  // the short form of {"primary": ...}
  return set_key_path(doc, {"agents", "defaults", "model", "primary"}, std::string(model_id));
}

// An existing registration is kept as it is, so adding a model that is already there succeeds and
// changes nothing.
std::expected<void, std::string> apply_add_available_model(Document& doc, std::string_view model_id) {
  if (auto fault = name_fault("模型 ID ", model_id)) return std::unexpected("添加模型失败: " + *fault);
  TW_TRY(registry, object_at(doc, {"agents", "defaults", "models"}));
  register_model(*registry, std::string(model_id));
  return {};
}

// Fails when the registry is missing, is not an object or lacks the id. The primary model is left
// alone even if it names this id.
std::expected<void, std::string> apply_remove_available_model(Document& doc, std::string_view model_id) {
  if (auto* registry = pointer_get(doc, "/agents/defaults/models");
      registry != nullptr && registry->is_object() && registry->erase(std::string(model_id)) > 0) {
    return {};
  }
  return std::unexpected(fmt::format("移除模型失败: 模型 {} 不在可用模型中", quoted_value(model_id)));
}

std::expected<std::string, std::string> save_provider(const ProviderInput& p) {
  k_log.info("[保存 Provider] 保存 Provider: {} ({} 个模型)", p.name, p.models.size());
  // check_provider runs before edit_openclaw_config is called, so input it refuses never reaches
  // the document.
  if (auto ok = check_provider(p); !ok) {
    k_log.error("[保存 Provider] ✗ {}", ok.error());
    return std::unexpected(ok.error());
  }
  auto saved = edit_openclaw_config([&](Document& doc) -> std::expected<void, std::string> {
    // Which key source applied is known only inside the edit, so it is logged from there.
    TW_TRY(key, apply_save_provider(doc, p, rfc3339_utc(std::chrono::system_clock::now())));
    if (key == KeySource::given) k_log.info("[保存 Provider] 使用新的 API Key");
    if (key == KeySource::kept) k_log.info("[保存 Provider] 保留原有的 API Key");
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  k_log.info("[保存 Provider] ✓ Provider {} 保存成功", p.name);
  return fmt::format("Provider {} 已保存", p.name);
}

// The remaining commands share one shape: log, run the apply_ function through
// edit_openclaw_config, pass on its error, or return a confirmation naming the target.
std::expected<std::string, std::string> delete_provider(const std::string& provider) {
  k_log.info("[删除 Provider] 删除 Provider: {}", provider);
  auto saved = edit_openclaw_config([&](Document& doc) { return apply_delete_provider(doc, provider); });
  if (!saved) return std::unexpected(saved.error());
  k_log.info("[删除 Provider] ✓ Provider {} 已删除", provider);
  return fmt::format("Provider {} 已删除", provider);
}

std::expected<std::string, std::string> set_primary_model(const std::string& model_id) {
  k_log.info("[设置主模型] 设置主模型: {}", model_id);
  auto saved = edit_openclaw_config([&](Document& doc) { return apply_set_primary_model(doc, model_id); });
  if (!saved) return std::unexpected(saved.error());
  k_log.info("[设置主模型] ✓ 主模型已设置为: {}", model_id);
  return fmt::format("主模型已设置为 {}", model_id);
}

std::expected<std::string, std::string> add_available_model(const std::string& model_id) {
  k_log.info("[添加模型] 添加模型到可用列表: {}", model_id);
  auto saved = edit_openclaw_config([&](Document& doc) { return apply_add_available_model(doc, model_id); });
  if (!saved) return std::unexpected(saved.error());
  k_log.info("[添加模型] ✓ 模型 {} 已添加", model_id);
  return fmt::format("模型 {} 已添加", model_id);
}

std::expected<std::string, std::string> remove_available_model(const std::string& model_id) {
  k_log.info("[移除模型] 从可用列表移除模型: {}", model_id);
  auto saved = edit_openclaw_config([&](Document& doc) { return apply_remove_available_model(doc, model_id); });
  if (!saved) return std::unexpected(saved.error());
  k_log.info("[移除模型] ✓ 模型 {} 已移除", model_id);
  return fmt::format("模型 {} 已移除", model_id);
}

}  // namespace tarnwick::config
