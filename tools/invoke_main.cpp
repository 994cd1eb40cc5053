// tarnwick-invoke NAME [JSON]: runs one command through the real dispatcher and
// prints its reply as JSON. A rejection goes to stderr with exit status 1.
// Events the command sends are printed to stderr as "event NAME JSON" lines.
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>

#include "app/registration.h"
#include "app/startup.h"
#include "dispatch/dispatcher.h"
#include "util/json_read.h"

namespace {

// Invalid UTF-8 (a command name or a HOME with a stray byte) prints as U+FFFD,
// as the window shows it.
std::string printable(const tarnwick::Json& value) {
  return value.dump(-1, ' ', false, tarnwick::Json::error_handler_t::replace);
}

// The reply written out as it is serialised, never held whole as text: a
// large one would take its size twice.
void print_reply(std::ostream& out, const tarnwick::Json& value) {
  nlohmann::detail::serializer<tarnwick::Json> serializer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                          tarnwick::Json::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
}

class PrintingSink : public tarnwick::dispatch::EventSink {
 public:
  void emit(const std::string& event, const tarnwick::Json& payload) override {
    std::lock_guard guard(m_mutex);
    std::fprintf(stderr, "event %s %s\n", event.c_str(), printable(payload).c_str());
    std::fflush(stderr);
  }

 private:
  std::mutex m_mutex;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tarnwick-invoke NAME [JSON-ARGS]\n");
    return 2;
  }
  tarnwick::app::start_logging();
  tarnwick::Json args = tarnwick::Json::object();
  if (argc == 3) {
    auto parsed = tarnwick::parse_json<tarnwick::Json>(argv[2]);
    if (!parsed) {
      std::fprintf(stderr, "tarnwick-invoke: the arguments are not valid JSON: %s\n", parsed.error().c_str());
      return 2;
    }
    args = std::move(*parsed);
  }
  tarnwick::dispatch::CommandTable table;
  tarnwick::app::register_all_commands(table);
  PrintingSink sink;
  tarnwick::dispatch::Dispatcher dispatcher(std::move(table), sink);
  std::promise<tarnwick::dispatch::CommandReply> promise;
  auto future = promise.get_future();
  dispatcher.invoke(argv[1], std::move(args),
                    [&promise](tarnwick::dispatch::CommandReply r) { promise.set_value(std::move(r)); });
  tarnwick::dispatch::CommandReply reply = future.get();
  if (!reply) {
    std::cerr << printable(tarnwick::Json(reply.error())) << '\n';
    return 1;
  }
  print_reply(std::cout, *reply);
  std::cout << '\n';
  return 0;
}
