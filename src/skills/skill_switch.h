#pragma once
// Whether OpenClaw's agent may use a skill: OpenClaw keeps it in openclaw.json
// as `skills.entries.<key>.enabled` (missing: enabled), with the skill's
// environment and API key beside it. The key is the skill's declared
// `metadata.openclaw.skillKey`, else its name.
#include <expected>
#include <string>
#include <string_view>

#include "skills/installed_skills.h"
#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::skills {

// The key of a listed skill, reading its SKILL.md again for a declared key.
std::string skill_config_key(const InstalledSkill& skill);

// The stored settings of the installed skills, by skill id:
// {"entries": {id: {"enabled", "api_key", "env"}}} for each skill that has an
// entry. Secrets stay in the document: an API key answers "***" when set, and
// an env value as `shown_value` shows it (its name or a URL's secrets masked).
std::expected<Json, std::string> global_skills_config(const std::string& home);

// Stores the switch of the installed skill `id` (agent home first, as removal
// looks), through the validated document edit, awaited. Errors: "技能不存在: {}",
// "保存技能开关失败: {}" with the writer's or the validator's text.
boost::asio::awaitable<std::expected<void, std::string>> set_skill_enabled(std::string home, std::string id,
                                                                           bool enabled);

}  // namespace tarnwick::skills
