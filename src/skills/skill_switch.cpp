/*
 * Reads and writes the per-skill settings in the OpenClaw document. global_skills_config walks the
 * installed skills in list order and looks up each one's entry under /skills/entries by
 * skill_config_key. It returns a masked view keyed by skill id. set_skill_enabled finds the skill
 * by exact id, logs, and changes only the entry's enabled flag through the validated edit, which
 * it awaits.
 */
#include "skills/skill_switch.h"

#include <fmt/format.h>

#include "config/document.h"
#include "config/openclaw_verdict.h"
#include "platform/file_system.h"
#include "util/log.h"
#include "util/secrets.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::skills {
namespace {

constexpr log::Logger k_log("tarnwick::commands::skills");

// Returns null both when the path is absent and when it holds something other than an object, so
// callers treat the two cases alike.
const config::Document* entries_of(const config::Document& doc) {
  const auto* entries = config::pointer_get(doc, "/skills/entries");
  return entries != nullptr && entries->is_object() ? entries : nullptr;
}

// The defaults (enabled, empty key, no env) are what a missing or mistyped field yields. Any
// non-null apiKey, even an empty string or a number, shows as the mask. Env values that are not
// strings are dropped from the view.
Json entry_view(const config::Document& entry) {
  Json view{{"enabled", true}, {"api_key", ""}, {"env", Json::object()}};
  if (const auto e = entry.find("enabled"); e != entry.end() && e->is_boolean()) view["enabled"] = *e;
  if (const auto k = entry.find("apiKey"); k != entry.end() && !k->is_null()) view["api_key"] = std::string(k_masked);
  if (const auto env = entry.find("env"); env != entry.end() && env->is_object()) {
    for (const auto& [name, value] : env->items()) {
      if (!value.is_string()) continue;
      view["env"][name] = shown_value(name, value.get_ref<const std::string&>());
    }
  }
  return view;
}

}  // namespace

std::string skill_config_key(const InstalledSkill& skill) {
  // A failed read, text that does not split, or a missing declared key each fall back to the
  // skill's name.
  auto text = platform::real_file_system().read(skill.path + "/SKILL.md", k_max_skill_file);
  if (text) {
    if (const auto parts = split_skill_text(*text)) {
      if (auto declared = declared_skill_key(parts->front_matter)) return *declared;
    }
  }
  return skill.name;
}

std::expected<Json, std::string> global_skills_config(const std::string& home) {
  TW_TRY(skills, list_installed_skills(home));
  TW_TRY(doc, config::load_openclaw_config());
  Json out{{"entries", Json::object()}};
  const auto* entries = entries_of(doc);
  if (entries == nullptr) return out;
  for (const auto& skill : skills) {
    if (out["entries"].contains(skill.id)) continue;  // the agent home's copy comes first
    const auto entry = entries->find(skill_config_key(skill));
    // A skill with no entry, or with a non-object entry, is left out rather than given the
    // defaults.
    if (entry == entries->end() || !entry->is_object()) continue;
    out["entries"][skill.id] = entry_view(*entry);
  }
  return out;
}

boost::asio::awaitable<std::expected<void, std::string>> set_skill_enabled(std::string home, std::string id,
                                                                           bool enabled) {
  TW_CO_TRY(skills, list_installed_skills(home));
  const auto skill = std::find_if(skills.begin(), skills.end(), [&](const InstalledSkill& s) { return s.id == id; });
  if (skill == skills.end()) co_return std::unexpected(fmt::format("技能不存在: {}", quoted_value(id)));
  const std::string key = skill_config_key(*skill);
  k_log.info("Setting skill {} (key {}) enabled={}", skill->id, key, enabled);
  auto saved =
      co_await config::edit_openclaw_config_validated([&](config::Document& doc) -> std::expected<void, std::string> {
        // Only "enabled" is written, so the entry's apiKey and env stay as they were.
        TW_TRY(entry, config::object_at(doc, {"skills", "entries", key}));
        (*entry)["enabled"] = enabled;
        return {};
      });
  if (!saved) {
    k_log.error("Failed to store the switch of {}: {}", skill->id, saved.error());
    co_return std::unexpected("保存技能开关失败: " + saved.error());
  }
  co_return std::expected<void, std::string>{};
}

}  // namespace tarnwick::skills
