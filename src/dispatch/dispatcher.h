#pragma once
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <string>

#include "dispatch/command_table.h"

namespace tarnwick::dispatch {

std::string not_found_text(std::string_view name);

// Hands each request to its command as a task on the worker pool and returns at
// once. Every accepted request gets exactly one answer, also when its handler
// throws.
class Dispatcher {
 public:
  // `workers` 0 means one per processor core.
  Dispatcher(CommandTable table, EventSink& events, unsigned workers = 0);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // False when the name is unknown: the request is left to the caller, which
  // answers it with `not_found_text`. Otherwise the request is its command's
  // task now (`spawn_command_task`) and nothing of it stays with the caller.
  // A bytes payload comes with empty `args`.
  bool dispatch_command(std::string name, Json args, Responder::Sink answer, Payload payload = Payload::json);

  // As `dispatch_command`, answering unknown names itself.
  void invoke(std::string name, Json args, Responder::Sink answer);

  boost::asio::any_io_executor executor();
  // Waits for all queued and running tasks (used by tools and tests).
  void join();

 private:
  // Posts the command's task on the pool; nobody waits for it: it answers
  // through `respond`, also when the handler throws.
  void spawn_command_task(const AsyncHandler& handler, CommandRequest request, Responder respond);

  CommandTable m_table;
  EventSink& m_events;
  boost::asio::thread_pool m_pool;
};

}  // namespace tarnwick::dispatch
