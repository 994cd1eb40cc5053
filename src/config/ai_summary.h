#pragma once
// The view of the AI models in openclaw.json that the model pages show.
#include <expected>
#include <string>
#include <string_view>

#include "config/document.h"
#include "util/json.h"

namespace tarnwick::config {

// A stored key for display: "****" for 8 characters or fewer, the last four
// characters after "..." below 16, else the first four, "..." and the last four.
// Cuts fall between characters.
std::string mask_api_key(std::string_view key);

// The AIConfigSummary of a document, with its log lines.
Json ai_config_summary(const Document& doc);

// Loads the document and builds its summary.
std::expected<Json, std::string> get_ai_config();

}  // namespace tarnwick::config
