#pragma once
// The built-in model-provider presets offered when the user adds a provider.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tarnwick::config {

struct SuggestedModel {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::uint32_t> context_window;
  std::optional<std::uint32_t> max_tokens;
  bool recommended = false;
};

struct OfficialProvider {
  std::string id;
  std::string name;
  std::string icon;
  std::optional<std::string> default_base_url;
  std::string api_type;
  std::vector<SuggestedModel> suggested_models;
  bool requires_api_key = true;
  std::optional<std::string> docs_url;
};

// The ten presets, built afresh on every call.
std::vector<OfficialProvider> official_provider_presets();

Json official_provider_json(const OfficialProvider& p);

// The older, reduced form of a preset (`get_ai_providers`): no API type, no
// documentation page, no model limits.
struct AIModelOption {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool recommended = false;
};
struct AIProviderOption {
  std::string id;
  std::string name;
  std::string icon;
  std::optional<std::string> default_base_url;
  std::vector<AIModelOption> models;
  bool requires_api_key = true;
};
AIProviderOption ai_provider_option(const OfficialProvider& p);
// Members in the order of the records above.
void to_json(Json& out, const AIModelOption& m);
void to_json(Json& out, const AIProviderOption& p);

}  // namespace tarnwick::config
