#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port), the one every stand-in
// of an outside service is built on (a model provider, a skills registry, a
// release host, a page of another origin): each request goes to a handler,
// which answers it, or holds it unanswered (a service that hangs) until the
// server stops. An answer may also come in paced chunks or stop short of the
// length it announced. Requests are recorded. It runs on a thread of its own
// and stops, with every open connection, when the object goes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct StubRequest {
  std::string method;
  std::string target;                          // path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string path() const;                                         // without the query
  std::optional<std::string> query(const std::string& name) const;  // percent-decoded
};

struct StubResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::map<std::string, std::string> headers;
  // Written after the head and the body, each `gap` after the one before
  // (`on_chunk` told its index once it is written); the connection then
  // closes, and the head announces no length unless `length` does.
  std::vector<std::string> chunks;
  std::chrono::milliseconds gap{0};
  std::function<void(std::size_t)> on_chunk;
  // The length the head announces, when it is not what is written (an
  // answer cut short).
  std::optional<std::size_t> length;
  // The connection closes after this answer.
  bool close = false;
};

class HttpStub {
 public:
  // None: hold the request unanswered.
  using Handler = std::function<std::optional<StubResponse>(const StubRequest&)>;
  explicit HttpStub(Handler handler);
  ~HttpStub();
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"
  std::vector<StubRequest> requests() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace tarnwick::testing
