#pragma once
// Command bodies that pause: coroutines on the worker pool whose timers free
// the worker while they wait.
#include <utility>  // Asio 1.74's awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <string_view>

#include "dispatch/command.h"

namespace tarnwick::gateway {

using Task = boost::asio::awaitable<Reply>;

// Waits `duration` on an Asio timer without holding the worker.
boost::asio::awaitable<void> pause(std::chrono::milliseconds duration);

// Runs `body` on the call's executor and answers with its result; an exception
// that escapes the body is answered as the dispatcher answers a throwing handler.
void answer_with(const Call& call, Responder respond, Task body);

}  // namespace tarnwick::gateway
