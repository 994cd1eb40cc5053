/*
 * Listens on an ephemeral loopback port and, on a background thread, accepts connections that it
 * holds open without reading or answering them. The destructor stops and joins that thread before
 * it closes every held socket and the listener.
 */
#include "support/black_hole_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwick::testing {

BlackHoleProxy::BlackHoleProxy() {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // The port in addr is zero, so the system picks a free one, and getsockname reads it back into
  // addr. If any step fails, the socket is closed and construction throws.
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(m_fd, 64) != 0) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    throw std::runtime_error("cannot listen on 127.0.0.1 for the black-hole proxy");
  }
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { accept_loop(); });
}

BlackHoleProxy::~BlackHoleProxy() {
  m_stop = true;
  // The thread is joined before m_held is read, because only that thread appends to the vector.
  m_thread.join();
  for (const int c : m_held) {
    ::close(c);
  }
  ::close(m_fd);
}

std::string BlackHoleProxy::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void BlackHoleProxy::accept_loop() {
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    // The 100 ms poll lets the loop see m_stop, so the destructor waits at most about that long.
    if (::poll(&p, 1, 100) <= 0) {
      continue;
    }
    const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) {
      // Held open and never read or answered.
      m_held.push_back(c);
      ++m_connections;
    }
  }
}

}  // namespace tarnwick::testing
