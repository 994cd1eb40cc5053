/*
 * Implements the command registry, a responder that lets exactly one answer through, and a
 * dispatcher that posts each found command to a thread pool. Registration checks the list's owner,
 * then the list, then duplicates. Dispatch wraps every call so that a throw still answers with the
 * internal-error text.
 */
#include "dispatch/dispatcher.h"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "dispatch/command_names.h"
#include "dispatch/failure.h"
#include "util/text.h"

namespace tarnwick::dispatch {

// Shared by every copy of one Responder. `done` is flipped once by exchange, so whichever comes
// first, an answer or the last copy's destruction, reaches the sink, and the other is dropped.
struct Responder::State {
  Sink sink;
  std::atomic<bool> done{false};
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    if (!done.exchange(true) && sink) {
      sink(std::unexpected(std::string("命令未返回结果")));
    }
  }
};

Responder::Responder(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

void Responder::operator()(CommandReply reply) const {
  if (!m_state->done.exchange(true) && m_state->sink) {
    m_state->sink(std::move(reply));
  }
}

bool Responder::answered() const { return m_state->done.load(); }

namespace {

// Adapts a synchronous handler: it runs on the worker, and its return value is the one answer.
AsyncHandler answering(SyncHandler handler) {
  return [h = std::move(handler)](CommandRequest call, Responder respond) { respond(h(call)); };
}

}  // namespace

void CommandTable::Area::add(std::string_view name, SyncHandler handler) {
  add_async(name, answering(std::move(handler)));
}

// Only a name that the list gives to another area is refused here. A name off the list passes on
// to insert, which refuses it. Refused names are never inserted.
void CommandTable::Area::add_async(std::string_view name, AsyncHandler handler) {
  const auto listed = command_area(name);
  if (listed && *listed != m_area) {
    throw std::logic_error(fmt::format("command {} belongs to {}, not to {}", name, *listed, m_area));
  }
  m_table.insert(name, m_area, std::move(handler));
}

void CommandTable::add(std::string_view name, SyncHandler handler) { insert(name, {}, answering(std::move(handler))); }

void CommandTable::add_async(std::string_view name, AsyncHandler handler) { insert(name, {}, std::move(handler)); }

void CommandTable::insert(std::string_view name, std::string_view area, AsyncHandler handler) {
  if (!is_known_command(name)) {
    throw std::logic_error(fmt::format("command {} is not on the command list", name));
  }
  // emplace leaves an existing entry in place, so a second registration throws and the first
  // handler stays.
  if (!m_handlers.emplace(std::string(name), Entry{std::move(handler), std::string(area)}).second) {
    throw std::logic_error(fmt::format("command {} registered twice", name));
  }
}

const AsyncHandler* CommandTable::find(std::string_view name) const {
  const auto it = m_handlers.find(name);
  return it == m_handlers.end() ? nullptr : &it->second.handler;
}

std::string_view CommandTable::registered_area(std::string_view name) const {
  const auto it = m_handlers.find(name);
  return it == m_handlers.end() ? std::string_view() : std::string_view(it->second.area);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : m_handlers) {
    out.push_back(name);
  }
  return out;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", quoted_value(name)); }

// hardware_concurrency may report 0, hence the floor of one thread.
Dispatcher::Dispatcher(CommandTable table, EventSink& events, unsigned workers)
    : m_table(std::move(table)),
      m_events(events),
      m_pool(workers != 0 ? workers : std::max(1U, std::thread::hardware_concurrency())) {}

// stop makes the threads leave as soon as possible, so join does not wait for every queued task to
// run.
Dispatcher::~Dispatcher() {
  m_pool.stop();
  m_pool.join();
}

bool Dispatcher::dispatch_command(std::string name, Json args, Responder::Sink answer, Payload payload) {
  const AsyncHandler* handler = m_table.find(name);
  if (handler == nullptr) {
    return false;
  }
  spawn_command_task(*handler,
                     CommandRequest{std::move(name), std::move(args), m_pool.get_executor(), &m_events, payload},
                     Responder(std::move(answer)));
  return true;
}

void Dispatcher::spawn_command_task(const AsyncHandler& handler, CommandRequest request, Responder respond) {
  // The handler is captured by reference into m_table's map, whose nodes do not move while the
  // Dispatcher lives. The name is copied first because the request is moved into the handler and
  // the catch still needs it.
  boost::asio::post(m_pool, [&handler, respond, request = std::move(request)]() mutable {
    const std::string command = request.name;
    try {
      handler(std::move(request), respond);
    } catch (...) {
      respond.reject(internal_error_text(command, std::current_exception()));
    }
  });
}

// name is copied before it is moved into dispatch_command, so the not-found text can still quote
// it.
void Dispatcher::invoke(std::string name, Json args, Responder::Sink answer) {
  const std::string copy = name;
  if (!dispatch_command(std::move(name), std::move(args), answer)) {
    answer(std::unexpected(not_found_text(copy)));
  }
}

boost::asio::any_io_executor Dispatcher::executor() { return m_pool.get_executor(); }

void Dispatcher::join() { m_pool.wait(); }

}  // namespace tarnwick::dispatch
