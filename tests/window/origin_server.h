#pragma once
// Pages of another origin for tests in the real window: a small HTTP server of
// ours on 127.0.0.1 (an HttpStub) with a fixed answer per path (a page, a
// script, a redirect), counting the requests it gets. Stopped when the object
// goes.
#include <map>
#include <string>
#include <string_view>

#include "support/http_stub.h"

namespace tarnwick::testing {

class OriginServer {
 public:
  struct Answer {
    int status = 200;
    std::string type = "text/html";
    std::string body;
    std::string location;  // for a redirect
  };
  // Paths without a query; a path not in the map gets 404.
  explicit OriginServer(std::map<std::string, Answer> answers);

  std::string origin() const;                    // "http://127.0.0.1:<port>"
  std::string url(std::string_view path) const;  // origin() + path
  // How many requests asked for the path so far.
  int requests(const std::string& path) const;

 private:
  const std::map<std::string, Answer> m_answers;
  HttpStub m_http;  // after the answers it reads
};

}  // namespace tarnwick::testing
