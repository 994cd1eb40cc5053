#pragma once
// A proxy on 127.0.0.1 that accepts every connection and never answers, as a
// filtering firewall does to a host it drops: a client that waits for it waits
// until its own time-out. It counts the connections it took; everything is
// closed when the object goes.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::testing {

class BlackHoleProxy {
 public:
  BlackHoleProxy();
  ~BlackHoleProxy();
  BlackHoleProxy(const BlackHoleProxy&) = delete;
  BlackHoleProxy& operator=(const BlackHoleProxy&) = delete;

  // "http://127.0.0.1:PORT", for http_proxy and https_proxy.
  std::string url() const;
  int connections() const { return m_connections.load(); }

 private:
  void accept_loop();

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::vector<int> m_held;  // touched by the accepting thread only, until it is joined
  std::thread m_thread;
};

}  // namespace tarnwick::testing
