/*
 * Builds the fixed list of built-in provider presets and turns a preset into the two JSON shapes
 * the commands return. official_provider_presets constructs every entry afresh through the local
 * `preset` and `model` helpers, logging before and after. official_provider_json writes a preset
 * in full with snake_case keys. ai_provider_option reduces a preset to the older record, which the
 * to_json overloads then write.
 */
#include "config/provider_presets.h"

#include "util/log.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

// A preset built with has_docs gets its documentation page at this prefix followed by its id.
constexpr const char* k_docs = "https://docs.openclaw.ai/providers/";

// The built-in models always supply a description, context window and token limit, although these
// members are optional in the record.
SuggestedModel model(std::string id, std::string name, std::string description, std::uint32_t context_window,
                     std::uint32_t max_tokens, bool recommended) {
  return {std::move(id), std::move(name), std::move(description), context_window, max_tokens, recommended};
}

// The documentation address is derived from id before id is moved into the result; in the other
// order the id would already be moved from when read.
OfficialProvider preset(std::string id, std::string name, std::string icon, std::string base_url, std::string api_type,
                        std::vector<SuggestedModel> models, bool requires_key, bool has_docs) {
  std::optional<std::string> docs;
  if (has_docs) docs = k_docs + id;
  return {std::move(id),       std::move(name),   std::move(icon), std::move(base_url),
          std::move(api_type), std::move(models), requires_key,    std::move(docs)};
}

}  // namespace

// The list holds ten presets, each using one of two API type strings. One preset has no
// documentation page, and only the last, a local server on port 11434, needs no API key.
std::vector<OfficialProvider> official_provider_presets() {
  k_log.info("[官方 Provider] 获取官方 Provider 预设列表...");
  const std::string anthropic = "anthropic-messages";
  const std::string openai = "openai-completions";
  std::vector<OfficialProvider> list;
  list.push_back(
      preset("anthropic", "Anthropic Claude", "\U0001F7E3", "https://api.anthropic.com", anthropic,
             {model("claude-opus-4-5-20251101", "Claude Opus 4.5", "最强大版本，适合复杂任务", 200000, 8192, true),
              model("claude-sonnet-4-5-20250929", "Claude Sonnet 4.5", "平衡版本，性价比高", 200000, 8192, false)},
             true, true));
  list.push_back(preset("openai", "OpenAI", "\U0001F7E2", "https://api.openai.com/v1", openai,
                        {model("gpt-4o", "GPT-4o", "最新多模态模型", 128000, 4096, true),
                         model("gpt-4o-mini", "GPT-4o Mini", "快速经济版", 128000, 4096, false)},
                        true, true));
  list.push_back(preset("moonshot", "Moonshot", "\U0001F319", "https://api.moonshot.cn/v1", openai,
                        {model("kimi-k2.5", "Kimi K2.5", "最新旗舰模型", 200000, 8192, true),
                         model("moonshot-v1-128k", "Moonshot 128K", "超长上下文", 128000, 8192, false)},
                        true, true));
  list.push_back(preset("qwen", "Qwen (通义千问)", "\U0001F52E", "https://dashscope.aliyuncs.com/compatible-mode/v1",
                        openai,
                        {model("qwen-max", "Qwen Max", "最强大版本", 128000, 8192, true),
                         model("qwen-plus", "Qwen Plus", "平衡版本", 128000, 8192, false)},
                        true, true));
  list.push_back(preset("deepseek", "DeepSeek", "\U0001F535", "https://api.deepseek.com", openai,
                        {model("deepseek-chat", "DeepSeek V3", "最新对话模型", 128000, 8192, true),
                         model("deepseek-reasoner", "DeepSeek R1", "推理增强模型", 128000, 8192, false)},
                        true, false));
  list.push_back(preset("glm", "GLM (智谱)", "\U0001F537", "https://open.bigmodel.cn/api/paas/v4", openai,
                        {model("glm-4", "GLM-4", "最新旗舰模型", 128000, 8192, true)}, true, true));
  list.push_back(preset("minimax", "MiniMax", "\U0001F7E1", "https://api.minimax.io/anthropic", anthropic,
                        {model("minimax-m2.1", "MiniMax M2.1", "最新模型", 200000, 8192, true)}, true, true));
  list.push_back(preset("venice", "Venice AI", "\U0001F3DB\U0000FE0F", "https://api.venice.ai/api/v1", openai,
                        {model("llama-3.3-70b", "Llama 3.3 70B", "隐私优先推理", 128000, 8192, true)}, true, true));
  list.push_back(preset(
      "openrouter", "OpenRouter", "\U0001F504", "https://openrouter.ai/api/v1", openai,
      {model("anthropic/claude-opus-4-5", "Claude Opus 4.5", "通过 OpenRouter 访问", 200000, 8192, true)}, true, true));
  list.push_back(preset("ollama", "Ollama (本地)", "\U0001F7E0", "http://localhost:11434", openai,
                        {model("llama3", "Llama 3", "本地运行", 8192, 4096, true)}, false, true));
  // Logs the count actually built, which is ten.
  k_log.info("[官方 Provider] ✓ 返回 {} 个官方 Provider 预设", list.size());
  return list;
}

Json official_provider_json(const OfficialProvider& p) {
  Json models = Json::array();
  for (const auto& m : p.suggested_models) {
    // optional_json writes each optional member; for the built-in models these are always set.
    models.push_back({{"id", m.id},
                      {"name", m.name},
                      {"description", optional_json(m.description)},
                      {"context_window", optional_json(m.context_window)},
                      {"max_tokens", optional_json(m.max_tokens)},
                      {"recommended", m.recommended}});
  }
  return {{"id", p.id},
          {"name", p.name},
          {"icon", p.icon},
          {"default_base_url", optional_json(p.default_base_url)},
          {"api_type", p.api_type},
          {"suggested_models", std::move(models)},
          {"requires_api_key", p.requires_api_key},
          {"docs_url", optional_json(p.docs_url)}};
}

AIProviderOption ai_provider_option(const OfficialProvider& p) {
  // The model list starts empty and is filled below. The API type, documentation page and model
  // limits are dropped.
  AIProviderOption option{p.id, p.name, p.icon, p.default_base_url, {}, p.requires_api_key};
  for (const auto& m : p.suggested_models) option.models.push_back({m.id, m.name, m.description, m.recommended});
  return option;
}

void to_json(Json& out, const AIModelOption& m) {
  out = Json{
      {"id", m.id}, {"name", m.name}, {"description", optional_json(m.description)}, {"recommended", m.recommended}};
}

// The "models" member holds a vector of AIModelOption, which the Json library converts element by
// element through the to_json overload above.
void to_json(Json& out, const AIProviderOption& p) {
  out = Json{{"id", p.id},         {"name", p.name},
             {"icon", p.icon},     {"default_base_url", optional_json(p.default_base_url)},
             {"models", p.models}, {"requires_api_key", p.requires_api_key}};
}

}  // namespace tarnwick::config
