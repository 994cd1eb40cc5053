/*
 * Runs command bodies written as coroutines on the worker pool and turns each outcome into one
 * answer. add_awaited registers an async handler that builds the body and passes it to
 * answer_with. answer_with spawns the body on the call's executor and then either forwards its
 * reply or rejects with internal_error_text when the body threw.
 */
#include "dispatch/awaited.h"

#include <exception>

#include "dispatch/failure.h"

namespace tarnwick::dispatch {

boost::asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

void answer_with(const CommandRequest& call, Responder respond, AwaitedReply body) {
  boost::asio::co_spawn(call.executor, std::move(body),
                        [respond, command = call.name](std::exception_ptr error, CommandReply reply) {
                          if (error) {
                            respond.reject(internal_error_text(command, error));
                            return;
                          }
                          respond(std::move(reply));
                        });
}

void add_awaited(CommandTable::Area& area, std::string_view name, AwaitedHandler handler) {
  area.add_async(name, [handler = std::move(handler)](CommandRequest call, Responder respond) {
    AwaitedReply body = handler(call);
    answer_with(call, std::move(respond), std::move(body));
  });
}

}  // namespace tarnwick::dispatch
