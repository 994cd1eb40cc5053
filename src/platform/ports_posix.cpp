/*
 * Finds which local processes listen on a TCP port, and probes loopback ports. Listening socket
 * inodes come from a netlink socket-diagnostics dump per address family or, when that fails, from
 * parsing /proc/net/tcp and tcp6. Each process's /proc/<pid>/fd links are then matched against
 * those inodes: listening_pids scans every process, holds_listener only one. The probes share one
 * non-blocking connect helper and a poll loop bound to a single steady-clock deadline, so the
 * whole HTTP exchange, not each step, is limited by the time-out.
 */
#include "platform/ports.h"

#include "platform/file_system.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <string>

namespace tarnwick::platform {
namespace {

constexpr std::string_view k_listen_state = "0A";  // TCP_LISTEN in the kernel's tables

// An unreadable file yields an empty string, which listening_inodes reads as a table with no rows.
std::string read_proc(const char* path) { return real_file_system().read(path).value_or(std::string()); }

// Splits on runs of spaces and tabs, dropping empty pieces, so the aligned /proc columns index
// from zero: "  0: 0100007F:1F90" gives ["0:", "0100007F:1F90"].
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <typename T>
std::optional<T> parse_number(std::string_view text, int base) {
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Rejects empty text, overflow and trailing characters, so "12x" gives nothing rather than 12.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Calls `found(inode)` for each descriptor of process `pid` that is a socket
// among `inodes`. False when its descriptors cannot be read (gone, or not ours).
template <typename Found>
bool each_held_socket(std::string_view pid, const std::vector<std::uint64_t>& inodes, Found&& found) {
  const std::string fd_dir = "/proc/" + std::string(pid) + "/fd";
  DIR* fds = ::opendir(fd_dir.c_str());
  if (fds == nullptr) return false;
  const int dir_fd = ::dirfd(fds);
  char link[64];
  while (const dirent* fd = ::readdir(fds)) {
    if (fd->d_name[0] == '.') continue;
    const ssize_t n = ::readlinkat(dir_fd, fd->d_name, link, sizeof link - 1);
    // A socket link reads "socket:[N]": nine fixed characters plus at least one digit, so anything
    // shorter cannot match. A target cut short by the buffer fails the closing-bracket test.
    if (n <= 9) continue;
    const std::string_view target(link, static_cast<std::size_t>(n));
    if (!target.starts_with("socket:[") || target.back() != ']') continue;
    const auto inode = parse_number<std::uint64_t>(target.substr(8, target.size() - 9), 10);
    if (inode && std::find(inodes.begin(), inodes.end(), *inode) != inodes.end()) found(*inode);
  }
  ::closedir(fds);
  return true;
}

// Every process's sockets among `inodes`: inode to holder ids, ascending.
std::map<std::uint64_t, std::vector<std::uint32_t>> socket_holders(const std::vector<std::uint64_t>& inodes) {
  std::map<std::uint64_t, std::vector<std::uint32_t>> holders;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return holders;
  while (const dirent* entry = ::readdir(proc)) {
    // Only all-digit entries of /proc are processes; one that vanished or cannot be read is
    // skipped.
    const auto pid = parse_number<std::uint32_t>(entry->d_name, 10);
    if (!pid) continue;
    each_held_socket(entry->d_name, inodes, [&](std::uint64_t inode) {
      auto& list = holders[inode];
      // A process may hold one socket through several descriptors; its matches arrive together
      // during its own scan, so comparing with the last entry keeps one id per process.
      if (list.empty() || list.back() != *pid) list.push_back(*pid);
    });
  }
  ::closedir(proc);
  // /proc entries come in no guaranteed order, so each list is sorted to give ascending ids.
  for (auto& [_, list] : holders) std::sort(list.begin(), list.end());
  return holders;
}

// The listeners on `port` of one address family, from the kernel's socket
// diagnostics, which walk the listening sockets alone (the /proc tables print
// every socket of the machine). Nothing when the interface is not available.
std::optional<std::vector<std::uint64_t>> diag_listening_inodes(int family, std::uint16_t port) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = static_cast<std::uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  // The state filter is a bit mask indexed by TCP state, so only listeners are sent; the port is
  // filtered below.
  message.request.idiag_states = 1U << TCP_LISTEN;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> inodes;
  alignas(nlmsghdr) char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A closed socket or read error leaves the dump incomplete, so the caller falls back to /proc.
    if (n <= 0) return std::nullopt;
    auto len = static_cast<std::uint32_t>(n);
    // One recv may carry several messages; the dump ends only at NLMSG_DONE, possibly after
    // several reads.
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type == NLMSG_DONE) return inodes;
      if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // The source port arrives in network byte order; inode 0 cannot match any descriptor.
      if (ntohs(msg->id.idiag_sport) == port && msg->idiag_inode != 0) inodes.push_back(msg->idiag_inode);
    }
  }
}

}  // namespace

std::vector<std::uint64_t> listening_inodes(std::string_view table, std::uint16_t port) {
  std::vector<std::uint64_t> inodes;
  // A table without a newline has no rows. Each pass takes the text up to the next newline; the
  // empty piece after a trailing newline has too few fields.
  std::size_t pos = table.find('\n');  // past the heading
  while (pos != std::string_view::npos && pos < table.size()) {
    const auto end = table.find('\n', pos + 1);
    const auto line = table.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1);
    pos = end;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    const auto f = fields(line);
    // Column 3 is the state in hex and column 9 the inode.
    if (f.size() < 10 || f[3] != k_listen_state) continue;
    const auto colon = f[1].rfind(':');
    if (colon == std::string_view::npos) continue;
    // The port follows the last colon in hex, e.g. 0100007F:1F90 is port 8080; this holds for the
    // long tcp6 addresses too.
    const auto local_port = parse_number<std::uint32_t>(f[1].substr(colon + 1), 16);
    const auto inode = parse_number<std::uint64_t>(f[9], 10);
    if (local_port == port && inode && *inode != 0) inodes.push_back(*inode);
  }
  return inodes;
}

namespace {

// The socket inodes of the listeners on `port`, IPv4 first, then IPv6.
std::vector<std::uint64_t> all_listening_inodes(std::uint16_t port) {
  auto v4 = diag_listening_inodes(AF_INET, port);
  // IPv6 is asked only when IPv4 succeeded; if either dump fails both are reread from /proc, so
  // the two lists never mix sources.
  auto v6 = v4 ? diag_listening_inodes(AF_INET6, port) : std::nullopt;
  if (!v4 || !v6) {
    v4 = listening_inodes(read_proc("/proc/net/tcp"), port);
    v6 = listening_inodes(read_proc("/proc/net/tcp6"), port);
  }
  std::vector<std::uint64_t> inodes = std::move(*v4);
  inodes.insert(inodes.end(), v6->begin(), v6->end());
  return inodes;
}

}  // namespace

std::vector<std::uint32_t> listening_pids(std::uint16_t port) {
  const std::vector<std::uint64_t> inodes = all_listening_inodes(port);
  std::vector<std::uint32_t> pids;
  if (inodes.empty()) return pids;
  const auto holders = socket_holders(inodes);
  // Walking the inode list rather than the map keeps IPv4 before IPv6 and each family in its
  // listing order.
  for (const auto inode : inodes) {
    if (auto it = holders.find(inode); it != holders.end())
      pids.insert(pids.end(), it->second.begin(), it->second.end());
  }
  return pids;
}

std::optional<std::uint32_t> first_listening_pid(std::uint16_t port) {
  const auto pids = listening_pids(port);
  if (pids.empty()) return std::nullopt;
  return pids.front();
}

bool holds_listener(std::uint32_t pid, std::uint16_t port) {
  if (pid == 0) return false;
  const std::vector<std::uint64_t> inodes = all_listening_inodes(port);
  if (inodes.empty()) return false;
  bool held = false;
  // A failed read of the descriptors leaves held false, so a gone or unreadable process holds
  // nothing.
  each_held_socket(std::to_string(pid), inodes, [&](std::uint64_t) { held = true; });
  return held;
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`, or the deadline has passed.
bool wait_until(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    // Rounding up keeps a sub-millisecond remainder from becoming a zero-length poll; an
    // interrupted poll retries with time recomputed from the same deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int rc = ::poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    // poll returns 1 when the descriptor is ready, which includes error and hang-up, and 0 on
    // time-out.
    return rc == 1;
  }
}

// A non-blocking socket connected to 127.0.0.1:`port` before the deadline, or -1.
int connected_loopback_socket(std::uint16_t port, Clock::time_point deadline) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A loopback connect may finish at once; otherwise EINPROGRESS means pending, writability marks
  // completion, and SO_ERROR reports its outcome, such as ECONNREFUSED.
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!connected && errno == EINPROGRESS && wait_until(fd, POLLOUT, deadline)) {
    int err = 0;
    socklen_t len = sizeof err;
    connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  if (connected) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

std::optional<std::chrono::nanoseconds> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto started = Clock::now();
  const int fd = connected_loopback_socket(port, started + timeout);
  const auto elapsed = Clock::now() - started;
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
}

std::optional<int> loopback_http_status(std::uint16_t port, std::string_view path, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int fd = connected_loopback_socket(port, deadline);
  if (fd < 0) return std::nullopt;
  std::optional<int> status;
  const std::string request = "GET " + std::string(path) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; a partial send counts as
  // no answer.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    // The status line: "HTTP/1.x NNN ...".
    std::string head;
    char buf[256];
    // Twelve bytes cover "HTTP/1.1 200": a space at index 8 and status digits at 9 to 11. Reading
    // stops early on close, error or the deadline.
    while (head.size() < 12 && wait_until(fd, POLLIN, deadline)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    int code = 0;
    if (head.size() >= 12 && head.starts_with("HTTP/") && head[8] == ' ' &&
        std::from_chars(head.data() + 9, head.data() + 12, code).ec == std::errc()) {
      status = code;
    }
  }
  ::close(fd);
  return status;
}

}  // namespace tarnwick::platform
