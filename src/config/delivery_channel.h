#pragma once
#include <string>

#include "config/document.h"

namespace tarnwick::config {

// Whether a run's result has a messaging channel to go to: some entry of
// `channels` (its shared `defaults` aside) is an object holding settings and
// not switched off with `enabled: false`.
bool has_delivery_channel(const Document& doc);

// The key in the session index of the agent's main session, whose last route
// a run delivered to the channel "last" takes: "agent:main:<session.mainKey>",
// the key lower-cased and "main" when none is set.
std::string main_session_key(const Document& doc);

// Whether a session entry names where its last reply went, channel and
// recipient both (`deliveryContext`, else `lastChannel` or `channel` with
// `lastTo`): only then has a run's announcement to "last" a target. The
// window's own chat ("webchat") is no channel a run can deliver to.
bool has_last_delivery_target(const Document& session_entry);

}  // namespace tarnwick::config
