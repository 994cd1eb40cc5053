#pragma once
// The view of the AI models in openclaw.json that the model pages show.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/document.h"
#include "util/json.h"

namespace tarnwick::config {

// A stored key for display: "****" for 8 characters or fewer, the last four
// characters after "..." below 16, else the first four, "..." and the last four.
// Cuts fall between characters.
std::string mask_api_key(std::string_view key);

// One model of a provider entry, as the model pages see it.
struct ConfiguredModel {
  // A model's prices per million tokens, each 0 where the entry gives none.
  struct Cost {
    double input = 0, output = 0, cache_read = 0, cache_write = 0;
  };
  std::string full_id;  // "<provider>/<id>"
  std::string id;
  std::string name;  // the id where the entry has no name
  std::optional<std::string> api_type;
  std::optional<std::uint32_t> context_window;
  std::optional<std::uint32_t> max_tokens;
  std::optional<bool> reasoning;
  std::optional<Cost> cost;  // none where the entry's cost is unreadable
  // The model's input kinds ("text", "image"), so that an edit can send them back.
  std::optional<std::vector<std::string>> input;
  bool is_primary = false;
};

// One entry of `models.providers`. Its stored key is never part of it: only
// whether there is one, and its masked form.
struct ConfiguredProvider {
  std::string name;
  std::string base_url;
  std::optional<std::string> api_key_masked;
  bool has_api_key = false;
  std::optional<std::string> api_type;
  std::vector<ConfiguredModel> models;
};

// Members in the order of the records above; `api_key` is always null.
void to_json(Json& out, const ConfiguredModel::Cost& cost);
void to_json(Json& out, const ConfiguredModel& model);
void to_json(Json& out, const ConfiguredProvider& provider);

// The AIConfigSummary of a document, with its log lines.
Json ai_config_summary(const Document& doc);

// Loads the document and builds its summary.
std::expected<Json, std::string> get_ai_config();

}  // namespace tarnwick::config
