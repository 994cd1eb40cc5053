#pragma once
// One message to the agent: the running gateway takes the turn when it can,
// else `openclaw agent` runs it; either way its reply reaches the page as
// "chat-token" events while it is written, the session is listed once the
// turn is accepted, and the whole reply is the answer. A turn the provider
// failed is answered as a failure with the provider's own words.
#include "dispatch/awaited.h"
#include "platform/async_child.h"

namespace tarnwick::chat {

// The command's body; the reads and the waits complete on `strand`.
dispatch::AwaitedReply chat_with_agent(dispatch::CommandRequest call, platform::AsyncChild::Executor strand);

}  // namespace tarnwick::chat
