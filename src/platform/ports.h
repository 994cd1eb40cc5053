#pragma once
// The local TCP ports: who listens on one (the kernel's listening sockets
// matched against the descriptors in /proc, in place of `netstat -ano`), and
// connecting to 127.0.0.1 with a time-out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// The socket inodes of the listeners on `port` in one /proc/net/tcp or tcp6
// table, in its line order (read when the socket diagnostics are not there).
std::vector<std::uint64_t> listening_inodes(std::string_view table, std::uint16_t port);

// The processes that hold a listening socket on `port`, one entry per socket
// and holder: IPv4 sockets first, then IPv6, each socket's holders by ascending
// id. A process listening on two addresses is listed twice. Processes whose
// descriptors we may not read are missing; nothing found gives an empty list.
std::vector<std::uint32_t> listening_pids(std::uint16_t port);
// The first entry of that list.
std::optional<std::uint32_t> first_listening_pid(std::uint16_t port);
// Whether process `pid` holds a listening socket on `port`: the kernel's
// listeners matched against that one process's descriptors, where
// `listening_pids` walks every process's. A process gone or not ours to read
// holds none.
bool holds_listener(std::uint32_t pid, std::uint16_t port);

// How long a TCP connection to 127.0.0.1:`port` took to open, or nothing when
// it was refused, failed or did not open within `timeout`. The connection is
// closed at once.
std::optional<std::chrono::nanoseconds> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// The status code of a plain HTTP GET of `path` on 127.0.0.1:`port`, or nothing
// when no answer's status line arrived within `timeout`.
std::optional<int> loopback_http_status(std::uint16_t port, std::string_view path, std::chrono::milliseconds timeout);

}  // namespace tarnwick::platform
