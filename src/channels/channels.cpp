/*
 * Reads the channel section of the config document, plus the env-file test targets, into nine
 * fixed records, and applies the edits that save or clear one channel. channel_records goes
 * through CHANNEL_TYPES in order: it copies the stored settings, lays the env values for that
 * row's test fields over them, and works out the enabled flag. apply_save_channel splits a record
 * in two. Ordinary settings go under channels.<id>, test fields become env writes keyed by
 * channel_env_key, and the plugin entry's switch follows the record. It edits a copy and assigns
 * it back only on success. apply_clear_channel removes the id from channels, plugins.allow and
 * plugins.entries, while drop_env_key_lines and clear_env_keys give the env-file side of a clear.
 */
#include "channels/channels.h"

#include <fmt/format.h>

#include <algorithm>

#include "dispatch/args.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::channels {

using dispatch::field;
using dispatch::invalid_type_text;

namespace {

using config::Document;
using config::object_at;
using config::pointer_get;
using config::set_key_path;
using config::type_name;

constexpr log::Logger k_log("tarnwick::commands::config");

// A test target holding CR or LF would start a new line of its own once written to the env file,
// so a save refuses such values.
bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// A row's test fields are the only env keys channel_records reads for that channel; rows with an
// empty list get no env overlay. This order is the order of the returned records.
const std::vector<ChannelType> CHANNEL_TYPES = {
    {"telegram", {"userId"}},
    {"discord", {"testChannelId"}},
    {"slack", {"testChannelId"}},
    {"feishu", {"testChatId"}},
    {"whatsapp", {}},
    {"imessage", {}},
    {"wechat", {}},
    {"dingtalk", {}},
    {"wecom", {"testChatId"}},
};

bool is_builtin_channel(std::string_view id) {
  // What `openclaw config validate` accepts under `channels` with no plugin
  // installed: the other three ids are refused as "unknown channel id".
  static constexpr std::array<std::string_view, 6> k_builtin = {"telegram", "discord",  "slack",
                                                                "feishu",   "whatsapp", "imessage"};
  // Exact, case-sensitive match, so "Telegram" is not built in.
  return std::find(k_builtin.begin(), k_builtin.end(), id) != k_builtin.end();
}

// Fields are checked in the order id, channel_type, enabled, config, so the first failure is the
// one reported; members beyond these four are ignored. `c` is filled only after every check
// passes.
std::expected<ChannelConfig, std::string> ChannelConfig::decode_record(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type_text(v, "struct ChannelConfig"));
  ChannelConfig c;
  TW_TRY(id, field<std::string>(v, "id"));
  TW_TRY(type, field<std::string>(v, "channel_type"));
  TW_TRY(enabled, field<bool>(v, "enabled"));
  // config needs its own check because it must be an object: an array or scalar gives an
  // invalid-type error that names "a map".
  if (!v.contains("config")) return std::unexpected(std::string("missing field `config`"));
  const auto& config = v.at("config");
  if (!config.is_object()) return std::unexpected(invalid_type_text(config, "a map"));
  c.id = std::move(id);
  c.channel_type = std::move(type);
  c.enabled = enabled;
  c.config = Document(config);
  return c;
}

Json ChannelConfig::to_json() const {
  return Json{{"id", id}, {"channel_type", channel_type}, {"enabled", enabled}, {"config", Json(config)}};
}

// Example: ("discord", "testChannelId") gives "OPENCLAW_DISCORD_TESTCHANNELID".
std::string channel_env_key(std::string_view id, std::string_view field) {
  return fmt::format("OPENCLAW_{}_{}", upper_ascii(id), upper_ascii(field));
}

// These three names count as test fields on any channel, not only on the rows that list them, so a
// save moves any of them to the env file.
bool is_test_field(std::string_view name) {
  return name == "userId" || name == "testChatId" || name == "testChannelId";
}

std::vector<ChannelConfig> channel_records(const Document& doc, const EnvLookup& env) {
  // A root that is not an object, or a channels member that is not an object, leaves every record
  // with an empty config and enabled false.
  const Document* channels = doc.is_object() ? pointer_get(doc, "/channels") : nullptr;
  std::vector<ChannelConfig> out;
  for (const auto& row : CHANNEL_TYPES) {
    ChannelConfig c;
    c.id = c.channel_type = std::string(row.id);
    bool stored = false;
    std::optional<bool> flag;
    if (channels != nullptr && channels->is_object()) {
      const auto it = channels->find(std::string(row.id));
      if (it != channels->end() && it->is_object()) {
        stored = true;
        for (const auto& [k, v] : it->items()) {
          // The stored "enabled" member is kept out of config; a value that is not a boolean
          // leaves `flag` empty, as if no flag were stored.
          if (k == "enabled") {
            if (v.is_boolean()) flag = v.get<bool>();
          } else {
            c.config[k] = v;
          }
        }
      }
    }
    // Taken before the env values are merged, so an env target alone never turns a channel on. For
    // example, env OPENCLAW_TELEGRAM_USERID=7 with nothing stored gives config {"userId":"7"} and
    // enabled false.
    const bool has_settings = !c.config.empty();
    for (const auto field : row.test_fields) {
      // An env value replaces a stored value of the same field.
      if (auto value = env(channel_env_key(row.id, field))) c.config[std::string(field)] = *value;
    }
    // A stored boolean wins. Otherwise the channel is on only when its entry exists and held at
    // least one member besides "enabled".
    c.enabled = flag.value_or(stored && has_settings);
    out.push_back(std::move(c));
  }
  return out;
}

std::expected<std::vector<EnvWrite>, std::string> apply_save_channel(Document& doc, const ChannelConfig& channel,
                                                                     std::string_view plugin_id) {
  if (!doc.is_object()) return std::unexpected(fmt::format("配置的根是 {}，不是 JSON 对象", type_name(doc)));
  std::vector<EnvWrite> env;
  Document object = Document::object();
  // Written first, so a config member named "enabled" copied below replaces it in the channel
  // object. The plugin entry still follows channel.enabled.
  object["enabled"] = channel.enabled;
  // Keys that are not test fields go straight into the channel object. Test fields that are
  // strings become env writes; test fields of any other type are dropped from both.
  for (const auto& [k, v] : channel.config.items()) {
    if (!is_test_field(k)) {
      object[k] = v;
      continue;
    }
    if (!v.is_string()) continue;
    const auto value = v.get<std::string>();
    // Both value checks run before the copy is made, so an early return leaves doc as it was.
    if (has_line_break(value)) return std::unexpected(fmt::format("{} 不能包含换行符", k));
    if (value.find('\0') != std::string::npos) return std::unexpected(fmt::format("{} 不能包含空字符 (U+0000)", k));
    env.emplace_back(channel_env_key(channel.id, k), value);
  }
  // Every path is checked before anything changes, so a failure leaves the
  // document as it was.
  Document edited = doc;
  // A missing or null plugins member is seeded with an empty allow list and an empty entries
  // object. Because the id is added below only to a non-empty list, the seeded list stays empty.
  if (!edited.contains("plugins") || edited["plugins"].is_null()) {
    edited["plugins"] = Document{{"allow", Document::array()}, {"entries", Document::object()}};
  }
  // Replaces channels.<id> whole, so stored keys absent from the record are dropped; it fails when
  // channels is not an object.
  if (auto r = set_key_path(edited, {"channels", channel.id}, std::move(object)); !r) return std::unexpected(r.error());
  // Fails when plugins or plugins.entries is not an object, for example a string or a list.
  TW_TRY(entries, object_at(edited, {"plugins", "entries"}));
  const std::string plugin(plugin_id);
  auto& entry = (*entries)[plugin];
  // An existing entry object is kept so its other members, such as its own config, survive; only
  // enabled is set.
  if (!entry.is_object()) entry = Document::object();
  entry["enabled"] = channel.enabled;
  if (auto* allow = pointer_get(edited, "/plugins/allow"); allow != nullptr && allow->is_array() && !allow->empty()) {
    // Appended only when absent, so for telegram ["slack","telegram"] stays as it is, while for
    // discord ["slack"] becomes ["slack","discord"].
    if (std::find(allow->begin(), allow->end(), Document(plugin)) == allow->end()) allow->push_back(plugin);
  }
  // The only write to doc, reached only after every step has succeeded.
  doc = std::move(edited);
  return env;
}

std::expected<void, std::string> apply_clear_channel(Document& doc, std::string_view id) {
  if (!doc.is_object()) return std::unexpected(fmt::format("配置的根是 {}，不是 JSON 对象", type_name(doc)));
  const std::string key(id);
  // Each container of the right type is told, whether or not it held the id.
  if (auto* channels = pointer_get(doc, "/channels"); channels != nullptr && channels->is_object()) {
    // Erasing a key that is absent changes nothing, but the line is logged anyway.
    channels->erase(key);
    k_log.info("[清空渠道配置] 已从 channels 中删除: {}", id);
  }
  if (auto* allow = pointer_get(doc, "/plugins/allow"); allow != nullptr && allow->is_array()) {
    // The list is rebuilt without every string equal to the id, duplicates included, and
    // non-string members are kept: ["telegram","slack","telegram",3] becomes ["slack",3].
    Document kept = Document::array();
    for (auto& v : *allow) {
      if (!(v.is_string() && v.get<std::string>() == key)) kept.push_back(std::move(v));
    }
    *allow = std::move(kept);
    k_log.info("[清空渠道配置] 已从 plugins.allow 中删除: {}", id);
  }
  if (auto* entries = pointer_get(doc, "/plugins/entries"); entries != nullptr && entries->is_object()) {
    entries->erase(key);
    k_log.info("[清空渠道配置] 已从 plugins.entries 中删除: {}", id);
  }
  return {};
}

std::string drop_env_key_lines(std::string_view text, std::string_view key) {
  // The prefix includes "=", so the key OPENCLAW_TELEGRAM_USERID leaves a line for
  // OPENCLAW_TELEGRAM_USERIDX alone; a line with leading spaces is kept.
  const std::string prefix = fmt::format("export {}=", key);
  std::vector<std::string_view> kept;
  for (const auto line : split_lines(text)) {
    if (!line.starts_with(prefix)) kept.push_back(line);
  }
  return join(kept, "\n");
}

// The same three keys are returned for every id, whatever its row lists; for "wecom" they are
// OPENCLAW_WECOM_USERID, OPENCLAW_WECOM_TESTCHATID and OPENCLAW_WECOM_TESTCHANNELID.
std::array<std::string, 3> clear_env_keys(std::string_view id) {
  const std::string up = upper_ascii(id);
  return {fmt::format("OPENCLAW_{}_USERID", up), fmt::format("OPENCLAW_{}_TESTCHATID", up),
          fmt::format("OPENCLAW_{}_TESTCHANNELID", up)};
}

}  // namespace tarnwick::channels
