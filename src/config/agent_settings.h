#pragma once
// The agent settings of the settings page: the members of openclaw.json its
// cards edit, and one save of all of them as a single change of the document.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/document.h"

namespace tarnwick::config {

// The dotted key paths the settings page may change (each a scalar member).
std::span<const std::string_view> agent_setting_paths();

// Applies `changes`, an object from a listed key path to its new value: a
// scalar is set, null removes the member (OpenClaw then uses its default).
// Answers the paths changed; an unknown path or a structured value fails
// before anything changed, naming it.
std::expected<std::vector<std::string>, std::string> apply_agent_settings(Document& doc, const Document& changes);

// One validated edit of openclaw.json with all of `changes`. Errors:
// "保存设置失败: {}" with the refusal, the writer's or the validator's text.
std::expected<std::vector<std::string>, std::string> save_agent_settings(const Document& changes);

}  // namespace tarnwick::config
