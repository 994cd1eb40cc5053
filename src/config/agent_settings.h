#pragma once
// The agent settings of the settings page: the members of openclaw.json its
// cards edit, and one save of all of them as a single change of the document.
#include <expected>
#include <string>
#include <vector>

#include "config/document.h"
#include "util/awaitable.h"

namespace tarnwick::config {

// Applies `changes`, an object from a dotted key path that the settings page
// may change (each a scalar member) to its new value: a scalar is set, null
// removes the member (OpenClaw then uses its default). Answers the paths
// changed; an unknown path or a structured value fails before anything
// changed, naming it.
std::expected<std::vector<std::string>, std::string> apply_agent_settings(Document& doc, const Document& changes);

// One validated edit of openclaw.json with all of `changes`, awaited. Errors:
// "保存设置失败: {}" with the refusal, the writer's or the validator's text.
boost::asio::awaitable<std::expected<std::vector<std::string>, std::string>> save_agent_settings(Document changes);

}  // namespace tarnwick::config
