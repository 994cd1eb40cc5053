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
// The older, reduced form: no API type, no documentation page, no model limits.
Json ai_provider_option_json(const OfficialProvider& p);

}  // namespace tarnwick::config
