#pragma once
// Pages of another origin for tests in the real window: a small HTTP server of
// ours on 127.0.0.1 with a fixed answer per path (a page, a script, a
// redirect), counting the requests it gets. Stopped when the object goes.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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
  ~OriginServer();
  OriginServer(const OriginServer&) = delete;
  OriginServer& operator=(const OriginServer&) = delete;

  std::string origin() const;                    // "http://127.0.0.1:<port>"
  std::string url(std::string_view path) const;  // origin() + path
  // How many requests asked for the path so far.
  int requests(const std::string& path) const;

 private:
  void serve();

  std::map<std::string, Answer> m_answers;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_requests;
  std::thread m_thread;
};

}  // namespace tarnwick::testing
