#pragma once
// What a command handler sees: its arguments, the runtime's executor for timers
// and async work, the event sink, and a one-shot responder.
#include <boost/asio/any_io_executor.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "util/json.h"

namespace tarnwick::dispatch {

// The outcome of every command: its JSON value (null for "nothing"), or the
// error text the page's promise rejects with.
using CommandReply = std::expected<Json, std::string>;

// The reply of a body that answers a value or an error text: the value as
// JSON, or the error as it stands.
template <class T>
CommandReply reply_of(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(std::move(*result));
}

// Events pushed to the page ("chat-token" and the like). The window implements
// it; the developer tool prints events to stderr.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

// Answers a request exactly once. Copies share one state; the first answer wins,
// later ones are dropped. A request whose last copy is destroyed unanswered is
// rejected, so the page never waits for an answer that cannot come.
class Responder {
 public:
  using Sink = std::function<void(CommandReply)>;
  explicit Responder(Sink sink);

  void operator()(CommandReply reply) const;
  void resolve(Json value) const { (*this)(CommandReply(std::move(value))); }
  void reject(std::string text) const { (*this)(CommandReply(std::unexpected(std::move(text)))); }
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// What a request carried: named arguments in a JSON object, or raw bytes,
// which no command takes (each refuses them at its first argument).
enum class Payload { json, bytes };

// One request of the page for one of our commands, as its task receives it.
struct CommandRequest {
  std::string name;
  Json args;
  boost::asio::any_io_executor executor;  // the worker pool
  EventSink* events = nullptr;            // never null inside a handler
  Payload payload = Payload::json;        // bytes: `args` is empty
};

// A body that runs to completion on its worker.
using SyncHandler = std::function<CommandReply(const CommandRequest&)>;
// A body that answers later (after timers, async child I/O) through the responder.
using AsyncHandler = std::function<void(CommandRequest, Responder)>;

}  // namespace tarnwick::dispatch
