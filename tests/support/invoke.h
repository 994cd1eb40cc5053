#pragma once
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/registration.h"
#include "dispatch/dispatcher.h"

namespace tarnwick::testing {

class NullSink : public dispatch::EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

// Keeps every event it is sent, with its name, in order; read from any thread.
class RecordingSink : public dispatch::EventSink {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(event, payload);
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, Json>> m_events;
};

// Runs one command through the dispatcher and waits for its answer.
inline dispatch::CommandReply invoke_sync(dispatch::Dispatcher& d, std::string name, Json args = Json::object()) {
  std::promise<dispatch::CommandReply> p;
  auto f = p.get_future();
  d.invoke(std::move(name), std::move(args), [&p](dispatch::CommandReply r) { p.set_value(std::move(r)); });
  return f.get();
}

// A dispatcher over every registered command of the program.
struct AppDispatcher {
  NullSink sink;
  dispatch::Dispatcher dispatcher;
  AppDispatcher() : dispatcher(make_table(), sink) {}
  static dispatch::CommandTable make_table() {
    dispatch::CommandTable t;
    app::register_all_commands(t);
    return t;
  }
  dispatch::CommandReply operator()(std::string name, Json args = Json::object()) {
    return invoke_sync(dispatcher, std::move(name), std::move(args));
  }
};

}  // namespace tarnwick::testing
