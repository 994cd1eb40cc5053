/*
 * Decides from the configuration document and a session entry where a run's result can go. It
 * checks whether any channel is configured and on, which session key belongs to the main session,
 * and whether an entry records both a channel and a recipient. A value of the wrong type is
 * treated as absent, never as an error. The functions share no state and need no order of calls.
 */
#include "config/delivery_channel.h"

#include "util/text.h"

namespace tarnwick::config {

bool has_delivery_channel(const Document& doc) {
  // A root that is not an object, or "channels" that is missing or not an object, means there is
  // no channel.
  const Document* channels = doc.is_object() ? pointer_get(doc, "/channels") : nullptr;
  if (channels == nullptr || !channels->is_object()) return false;
  for (const auto& [id, channel] : channels->items()) {
    if (id == "defaults" || !channel.is_object()) continue;
    const auto enabled = channel.find("enabled");
    // Only a boolean false switches a channel off. A string such as "no" leaves it on.
    if (enabled != channel.end() && enabled->is_boolean() && !enabled->get<bool>()) continue;
    // The `enabled` member alone is no setting. {"enabled":true} has size 1 and is skipped, while
    // {"enabled":true,"homeserver":"h"} has size 2 and counts.
    if (channel.size() > (enabled != channel.end() ? 1U : 0U)) return true;
  }
  return false;
}

std::string main_session_key(const Document& doc) {
  const Document* key = doc.is_object() ? pointer_get(doc, "/session/mainKey") : nullptr;
  // " Work " becomes "work". An empty, missing or non-string mainKey falls back to "main".
  std::string main = key != nullptr && key->is_string() ? lower_ascii(trim_ascii(key->get<std::string>())) : "";
  return "agent:main:" + (main.empty() ? std::string("main") : main);
}

bool has_last_delivery_target(const Document& entry) {
  if (!entry.is_object()) return false;
  // Gives the trimmed string, or an empty one when the member is missing or not a string.
  const auto text = [](const Document& object, const char* key) -> std::string {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::string(trim_ascii(it->get<std::string>())) : std::string();
  };
  // The channel is taken from lastChannel, then channel, then deliveryContext.channel. The
  // recipient is taken from lastTo, then deliveryContext.to.
  std::string channel = text(entry, "lastChannel");
  if (channel.empty()) channel = text(entry, "channel");
  std::string to = text(entry, "lastTo");
  if (const auto context = entry.find("deliveryContext"); context != entry.end() && context->is_object()) {
    if (channel.empty()) channel = text(*context, "channel");
    if (to.empty()) to = text(*context, "to");
  }
  // Lower-casing first makes "Slack" count and "WebChat" match the excluded name.
  channel = lower_ascii(channel);
  return !channel.empty() && channel != "webchat" && channel != "internal" && !to.empty();
}

}  // namespace tarnwick::config
