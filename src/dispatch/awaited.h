#pragma once
// Command bodies that pause: coroutines on the worker pool whose timers free
// the worker while they wait.
#include "util/awaitable.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <string_view>

#include "dispatch/args.h"
#include "dispatch/command.h"
#include "dispatch/command_table.h"

namespace tarnwick::dispatch {

using AwaitedReply = boost::asio::awaitable<CommandReply>;
// Builds the body from the call; it receives the call by value, so the
// coroutine owns its arguments.
using AwaitedHandler = std::function<AwaitedReply(CommandRequest)>;

// Waits `duration` on an Asio timer without holding the worker.
boost::asio::awaitable<void> pause(std::chrono::milliseconds duration);

// Runs `body` on the call's executor and answers with its result; an exception
// that escapes the body is answered as the dispatcher answers a throwing handler.
void answer_with(const CommandRequest& call, Responder respond, AwaitedReply body);

// Registers a command whose body is a coroutine.
void add_awaited(CommandTable::Area& area, std::string_view name, AwaitedHandler handler);

}  // namespace tarnwick::dispatch
