#include "window/origin_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwick::testing {

OriginServer::OriginServer(std::map<std::string, Answer> answers) : m_answers(std::move(answers)) {
  m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(m_fd, 16) != 0) {
    throw std::runtime_error("cannot listen on a loopback port");
  }
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

OriginServer::~OriginServer() {
  m_stop = true;
  ::shutdown(m_fd, SHUT_RDWR);
  ::close(m_fd);
  m_thread.join();
}

std::string OriginServer::origin() const { return fmt::format("http://127.0.0.1:{}", m_port); }

std::string OriginServer::url(std::string_view path) const { return origin() + std::string(path); }

int OriginServer::requests(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

void OriginServer::serve() {
  while (!m_stop) {
    const int c = ::accept(m_fd, nullptr, nullptr);
    if (c < 0) {
      return;
    }
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(c, buf, sizeof(buf));
      if (n <= 0) {
        break;
      }
      request.append(buf, static_cast<std::size_t>(n));
    }
    // "GET /path?query HTTP/1.1"
    const auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    {
      std::lock_guard lock(m_mutex);
      ++m_requests[path];
    }
    const auto it = m_answers.find(path);
    const Answer answer = it != m_answers.end() ? it->second : Answer{404, "text/plain", "not found", ""};
    std::string head = fmt::format("HTTP/1.1 {} X\r\nContent-Type: {}\r\nConnection: close\r\nContent-Length: {}\r\n",
                                   answer.status, answer.type, answer.body.size());
    if (!answer.location.empty()) {
      head += "Location: " + answer.location + "\r\n";
    }
    const std::string reply = head + "\r\n" + answer.body;
    [[maybe_unused]] auto w = ::write(c, reply.data(), reply.size());
    ::close(c);
  }
}

}  // namespace tarnwick::testing
