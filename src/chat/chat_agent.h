#pragma once
// A chat turn through the OpenClaw command line: `openclaw agent` runs as a
// child, its output reaches the page as "chat-token" events while it is
// written, and the whole reply is the answer.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_request.h"
#include "platform/async_child.h"

namespace tarnwick::chat {

// The arguments after the program name.
std::vector<std::string> agent_arguments(const ChatRequest& req);

// What a failed run printed on standard error that says why: the last line that
// names an error ("FailoverError: No API key found ..."), else its last line.
std::string run_error_text(std::string_view err);

// Runs the turn and streams its output; the reads and the wait complete on
// `strand`. The error is why the child could not run (no OpenClaw, no start,
// no exit status); a run that failed with no reply is the result's failure.
// `on_started` is called once the child runs.
boost::asio::awaitable<std::expected<TurnResult, std::string>> chat_through_command_line(
    const ChatRequest& req, dispatch::EventSink& events, platform::AsyncChild::Executor strand,
    std::function<void()> on_started);

}  // namespace tarnwick::chat
