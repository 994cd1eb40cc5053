#include "config/delivery_channel.h"

namespace tarnwick::config {

bool has_delivery_channel(const Document& doc) {
  const Document* channels = doc.is_object() ? pointer_get(doc, "/channels") : nullptr;
  if (channels == nullptr || !channels->is_object()) return false;
  for (const auto& [id, channel] : channels->items()) {
    if (id == "defaults" || !channel.is_object()) continue;
    const auto enabled = channel.find("enabled");
    if (enabled != channel.end() && enabled->is_boolean() && !enabled->get<bool>()) continue;
    if (channel.size() > (enabled != channel.end() ? 1U : 0U)) return true;
  }
  return false;
}

}  // namespace tarnwick::config
