#pragma once
// Model providers, their models, the available models and the primary model in
// openclaw.json.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/document.h"
#include "util/json.h"
#include "util/utc_time.h"

namespace tarnwick::config {

// A model's prices as the page sends them; a member it leaves out is kept from
// the stored entry (else 0).
struct ModelCostConfig {
  std::optional<double> input;
  std::optional<double> output;
  std::optional<double> cache_read;
  std::optional<double> cache_write;
  static std::expected<ModelCostConfig, std::string> decode_record(const Json& v);
};

// One model of `save_provider`, as an object or as an array in field order.
struct ModelConfig {
  std::string id;
  std::string name;
  std::optional<std::string> api;
  std::optional<std::vector<std::string>> input;
  std::optional<std::uint32_t> context_window;
  std::optional<std::uint32_t> max_tokens;
  std::optional<bool> reasoning;
  std::optional<ModelCostConfig> cost;
  static std::expected<ModelConfig, std::string> decode_record(const Json& v);
};

struct ProviderInput {
  std::string name;
  std::string base_url;
  std::optional<std::string> api_key;
  std::string api_type;
  std::vector<ModelConfig> models;
};

// The API dialects OpenClaw 2026.3.13 accepts for a model.
const std::vector<std::string_view>& openclaw_model_apis();

// Refuses a provider whose entry OpenClaw would reject (empty base address,
// empty model id or name, unknown API type or input kind, a limit of 0), so
// that a save never leaves a document the gateway refuses.
std::expected<void, std::string> check_provider(const ProviderInput& provider);

enum class KeySource { none, given, kept };

// A provider's base address as the page is shown it: the credentials and keys
// inside it masked. A save that sends it back unchanged keeps the stored one.
std::string shown_base_url(std::string_view stored);

// The edit of `save_provider` on a loaded document: the provider entry and each
// of its models are merged into what is stored, so members the page does not
// send stay; the models are registered as available; meta.lastTouchedAt is set.
std::expected<KeySource, std::string> apply_save_provider(Document& doc, const ProviderInput& provider,
                                                          std::string_view now);

// The edits of the other commands. A deletion that finds nothing of what it
// deletes (no entry, registration or primary model of the provider; no such
// registration) fails, so that nothing is written; a model id must be a name
// (`name_fault`).
std::expected<void, std::string> apply_delete_provider(Document& doc, std::string_view provider);
std::expected<void, std::string> apply_set_primary_model(Document& doc, std::string_view model_id);
std::expected<void, std::string> apply_add_available_model(Document& doc, std::string_view model_id);
std::expected<void, std::string> apply_remove_available_model(Document& doc, std::string_view model_id);

// The primary model: agents.defaults.model.primary, or agents.defaults.model
// itself when it is written as a plain string.
std::optional<std::string> primary_model(const Document& doc);

// The commands' bodies: load, edit and save under the document lock.
std::expected<std::string, std::string> save_provider(const ProviderInput& provider);
std::expected<std::string, std::string> delete_provider(const std::string& provider);
std::expected<std::string, std::string> set_primary_model(const std::string& model_id);
std::expected<std::string, std::string> add_available_model(const std::string& model_id);
std::expected<std::string, std::string> remove_available_model(const std::string& model_id);

}  // namespace tarnwick::config
