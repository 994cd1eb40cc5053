/*
 * Tests the port helpers against the kernel's socket tables and real loopback sockets. It starts
 * with a parser over a fixed table text, then uses listeners in this process and in a forked
 * child, then a one-shot HTTP responder. Listener binds loopback on IPv4 or IPv6 and learns the
 * kernel-picked port with getsockname. ListeningChild drives a forked process over two pipes, so a
 * test can make it drop its socket while it still runs and then end it. The socket tests close
 * what they opened and then check that lookups and connects on the freed port find nothing.
 */
#include "platform/ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace tarnwick::platform {
namespace {

// The table is in /proc/net/tcp form: the port after the colon is hexadecimal, so 4965 is 18789
// and 4966 is 18790, and state 0A marks a listening socket. For 18789 only rows 0 and 4 are
// expected. Row 1 (state 01, established) and row 3 (state 06, time-wait, inode 0) share that
// local port but are not listeners. Row 4 carries a long IPv6-form address. The broken row 5 must
// not stop the other rows from counting.
TEST(Ports, ReadsListeningInodesFromTheKernelTable) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:4965 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1 0\n"
      "   1: 0100007F:4965 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2222 1 0\n"
      "   2: 00000000:4966 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 3333 1 0\n"
      "   3: 0100007F:4965 0100007F:C351 06 00000000:00000000 03:00000000 00000000     0        0 0 3 0\n"
      "   4: 00000000000000000000000001000000:4965 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000     0        0 4444 1 0\n"
      "   5: broken\n";
  EXPECT_EQ(listening_inodes(table, 18789), (std::vector<std::uint64_t>{1111, 4444}));
  EXPECT_EQ(listening_inodes(table, 18790), (std::vector<std::uint64_t>{3333}));
  EXPECT_TRUE(listening_inodes(table, 80).empty());
  EXPECT_TRUE(listening_inodes("", 18789).empty());
}

// A listening socket of this process on a port the kernel picks.
class Listener {
 public:
  // Port 0 lets the kernel choose, and getsockname below reads the chosen port back. A failed
  // socket, bind or listen leaves ok() false.
  Listener(int family, std::uint16_t port) {
    m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The IPv6 branch sets IPV6_V6ONLY first, so that socket takes only IPv6 traffic and can bind
    // the same port number an IPv4 listener already holds.
    if (family == AF_INET) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      a.sin6_addr = in6addr_loopback;
      m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // listen runs only when bind succeeded; otherwise the short-circuit keeps m_ok false.
    m_ok = m_ok && ::listen(m_fd, 16) == 0;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&s), &len);
    m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&s)->sin_port
                                     : reinterpret_cast<sockaddr_in6*>(&s)->sin6_port);
  }
  ~Listener() { close(); }
  // Setting the descriptor to -1 makes a second close, and the destructor after an explicit close,
  // do nothing.
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // Accepts one connection, reads the request and answers `reply` (nothing when empty).
  void answer_once(const std::string& reply) {
    const int c = ::accept(m_fd, nullptr, nullptr);
    char buf[512];
    (void)::recv(c, buf, sizeof buf, 0);
    if (!reply.empty()) (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    // With an empty reply the connection stays open for 300 ms, longer than the 200 ms limit the
    // HTTP test gives. The client therefore meets its time-out instead of a closed connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(reply.empty() ? 300 : 0));
    ::close(c);
  }
  bool ok() const { return m_ok; }
  std::uint16_t port() const { return m_port; }

 private:
  int m_fd = -1;
  bool m_ok = false;
  std::uint16_t m_port = 0;
};

// The IPv6 listener reuses the IPv4 listener's port, so listening_pids is expected to name this
// process once for each socket that bound. first_listening_pid must agree with the first of those.
TEST(Ports, FindsOurOwnListenerOnBothAddressesAndConnectsToIt) {
  Listener v4(AF_INET, 0);
  ASSERT_TRUE(v4.ok());
  Listener v6(AF_INET6, v4.port());
  const auto self = static_cast<std::uint32_t>(::getpid());
  std::vector<std::uint32_t> want{self};
  if (v6.ok()) want.push_back(self);  // a machine without IPv6 has only the first
  EXPECT_EQ(listening_pids(v4.port()), want);
  EXPECT_EQ(first_listening_pid(v4.port()), self);

  // connect_loopback yields the time the connection took, which must stay under the limit it was
  // given.
  const auto took = connect_loopback(v4.port(), std::chrono::milliseconds(500));
  ASSERT_TRUE(took.has_value());
  EXPECT_LT(*took, std::chrono::milliseconds(500));

  // Once both sockets are closed, no socket holds the port, so the lookups find nothing and the
  // connect fails within its 50 ms.
  v4.close();
  v6.close();
  EXPECT_TRUE(listening_pids(v4.port()).empty());
  EXPECT_EQ(first_listening_pid(v4.port()), std::nullopt);
  EXPECT_EQ(connect_loopback(v4.port(), std::chrono::milliseconds(50)), std::nullopt);
}

// A child process that listens on a port the kernel picks, closes its socket
// on the first byte it reads and ends on the second.
class ListeningChild {
 public:
  // to_child carries the parent's commands and from_child carries the port and then an
  // acknowledgement. The child writes port 0 when bind, listen or getsockname fails, so port()
  // being 0 reports that failure.
  ListeningChild() {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only async-signal-safe calls from here on.
      ::close(to_child[1]);
      ::close(from_child[0]);
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      std::uint16_t port = 0;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
      }
      (void)!::write(from_child[1], &port, sizeof port);
      // The first byte, or end of file, makes the child close its socket and echo the byte back.
      // The second read returns on another byte or on end of file once end() closes the parent's
      // write end.
      char c;
      (void)!::read(to_child[0], &c, 1);
      ::close(fd);
      (void)!::write(from_child[1], &c, 1);
      (void)!::read(to_child[0], &c, 1);
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    m_to = to_child[1];
    m_from = from_child[0];
    // Reading the port blocks until the child is already listening, so the socket exists before
    // any test queries it. A short read leaves the port 0.
    if (m_pid > 0 && ::read(m_from, &m_port, sizeof m_port) != sizeof m_port) m_port = 0;
  }
  // end() runs first so the child is reaped before the last pipe closes.
  ~ListeningChild() {
    end();
    if (m_from >= 0) ::close(m_from);
  }
  // The socket closed, the process still running.
  void close_socket() {
    // Waiting for the echo makes this return only after the child has closed its socket, so the
    // next lookup cannot still see it.
    char c = 'c';
    (void)!::write(m_to, &c, 1);
    (void)!::read(m_from, &c, 1);
  }
  void end() {
    if (m_to >= 0) ::close(m_to);  // the child reads end of file and ends
    m_to = -1;
    // waitpid reaps the child, so no zombie is left and the pid no longer names a process.
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(m_pid); }
  std::uint16_t port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  std::uint16_t m_port = 0;
};

// The child's pid must hold its port, while this process and pid 0 must not. A second listener
// owned by this process then shows that holds_listener checks the pair of process and port, not
// either alone.
TEST(Ports, TellsWhetherAKnownProcessStillHoldsTheListener) {
  ListeningChild child;
  ASSERT_GT(child.port(), 0) << "the child could not listen";
  const auto pid = child.pid();
  const auto self = static_cast<std::uint32_t>(::getpid());
  EXPECT_EQ(first_listening_pid(child.port()), pid);
  EXPECT_TRUE(holds_listener(pid, child.port()));
  EXPECT_FALSE(holds_listener(self, child.port())) << "this process holds no socket of that port";
  EXPECT_FALSE(holds_listener(0, child.port()));

  // Another port the child does not listen on, even while something else does.
  Listener other(AF_INET, 0);
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(holds_listener(pid, other.port()));
  EXPECT_TRUE(holds_listener(self, other.port()));

  child.close_socket();
  EXPECT_FALSE(holds_listener(pid, child.port())) << "the process runs on without its socket";
  child.end();
  EXPECT_FALSE(holds_listener(pid, child.port())) << "the process is gone";
}

// Only a reply that starts with an HTTP status line yields a code. A reply that is not HTTP,
// silence past the 200 ms limit and a closed port all yield nothing.
TEST(Ports, ReadsTheStatusOfAPlainHttpGet) {
  Listener server(AF_INET, 0);
  ASSERT_TRUE(server.ok());
  struct Case {
    std::string reply;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", 200},
      {"HTTP/1.0 503 Service Unavailable\r\n\r\n", 503},
      {"SSH-2.0-OpenSSH\r\n", std::nullopt},
      {"", std::nullopt},  // listens, reads, never answers: the time-out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The lambda captures the case by reference; the join below ends the thread before the loop
    // moves on, so the reference stays valid.
    std::thread answer([&] { server.answer_once(c.reply); });
    EXPECT_EQ(loopback_http_status(server.port(), "/healthz", std::chrono::milliseconds(200)), c.want);
    answer.join();
  }
  const std::uint16_t port = server.port();
  server.close();
  EXPECT_EQ(loopback_http_status(port, "/healthz", std::chrono::milliseconds(200)), std::nullopt);
}

// No listener can hold port 0, so the connect must fail.
TEST(Ports, PortZeroNeverConnects) { EXPECT_EQ(connect_loopback(0, std::chrono::milliseconds(50)), std::nullopt); }

}  // namespace
}  // namespace tarnwick::platform
