#pragma once
// The messaging channels: their records as the page sees them, and the edits of
// openclaw.json and of the env file that save and clear one.
#include <nlohmann/json.hpp>

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/document.h"
#include "util/json.h"

namespace tarnwick::channels {

// One row of the fixed channel list: the id, which is also the channel type,
// and the settings that live in the env file.
struct ChannelType {
  std::string_view id;
  std::vector<std::string_view> test_fields;
};
// The nine channels, in the order the channels page lists them.
extern const std::vector<ChannelType> CHANNEL_TYPES;

// The channels this OpenClaw serves without an extra plugin; each is served by
// the bundled plugin of the same id.
bool is_builtin_channel(std::string_view id);

// The record the page reads and sends back.
struct ChannelConfig {
  std::string id;
  std::string channel_type;
  bool enabled = false;
  nlohmann::json config = nlohmann::json::object();

  static std::expected<ChannelConfig, std::string> decode_record(const Json& v);
  // Members in the order id, channel_type, enabled, config.
  Json to_json() const;
};

// "OPENCLAW_<ID>_<FIELD>", both upper-cased.
std::string channel_env_key(std::string_view id, std::string_view field);
bool is_test_field(std::string_view name);

using EnvLookup = std::function<std::optional<std::string>(std::string_view key)>;

// The nine records in table order. `enabled` is the stored flag; a channel
// stored without one counts as on when it holds settings (OpenClaw's default),
// and one that is stored nowhere is off.
std::vector<ChannelConfig> channel_records(const config::Document& doc, const EnvLookup& env);

// One env line to write.
using EnvWrite = std::pair<std::string, std::string>;

// The document edit of a save. `plugin_id` names the plugin that serves the
// channel. Only the plugin's `enabled` switch is touched, and the id joins
// `plugins.allow` only where the user keeps an allowlist: a list made where there
// was none would switch off every bundled plugin it does not name. Answers the
// test targets to write to the env file; a target holding a line break is an
// error and nothing is changed.
std::expected<std::vector<EnvWrite>, std::string> apply_save_channel(config::Document& doc,
                                                                     const ChannelConfig& channel,
                                                                     std::string_view plugin_id);

// The document edit of a clear: the channel, its allowlist entries and its
// plugin entry go; each of the three containers found is logged.
std::expected<void, std::string> apply_clear_channel(config::Document& doc, std::string_view id);

// The env text without the lines that start with "export KEY=" (untrimmed,
// case-sensitive), joined with "\n" and no final newline.
std::string drop_env_key_lines(std::string_view text, std::string_view key);

// The three env keys a clear removes, in order.
std::array<std::string, 3> clear_env_keys(std::string_view id);

}  // namespace tarnwick::channels
