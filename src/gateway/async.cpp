/*
 * Runs command bodies as Asio coroutines. pause suspends on a steady timer so the worker thread is
 * free while waiting, and answer_with spawns a body on the call's executor and turns its end into
 * exactly one reply or one rejection.
 */
#include "gateway/async.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

namespace tarnwick::gateway {

boost::asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

void answer_with(const Call& call, Responder respond, Task body) {
  boost::asio::co_spawn(call.executor, std::move(body),
                        [respond, command = call.name](std::exception_ptr error, Reply reply) {
                          if (!error) {
                            respond(std::move(reply));
                            return;
                          }
                          // Rethrowing recovers the exception's type. A std::exception contributes
                          // e.what(), and anything else is rejected with the command name alone.
                          try {
                            std::rethrow_exception(error);
                          } catch (const std::exception& e) {
                            respond.reject(fmt::format("命令 {} 内部错误: {}", command, e.what()));
                          } catch (...) {
                            respond.reject(fmt::format("命令 {} 内部错误", command));
                          }
                        });
}

}  // namespace tarnwick::gateway
