#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for the stand-ins of
// outside services: each request goes to a handler, which answers it, or holds
// it unanswered (a service that hangs) until the server stops. Requests are
// recorded. It runs on a thread of its own and stops, with every open
// connection, when the object goes.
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
  std::string path() const;                                // without the query
  std::optional<std::string> query(const std::string& name) const;  // percent-decoded
};

struct StubResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::map<std::string, std::string> headers;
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
