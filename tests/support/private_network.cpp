// A test program started with TARNWICK_PRIVATE_NETWORK=1 (CTest sets it for
// the tests that start a gateway, where the system allows it) runs in a network
// namespace of its own, before anything else in it runs: a loopback of its own,
// on which port 18789 belongs to it and to the programs it starts alone. Such
// tests then run side by side instead of taking turns on the machine's port.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "TARNWICK_PRIVATE_NETWORK: %s: %s\n", what, std::strerror(errno));
  std::_Exit(2);
}

void write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) give_up(path);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) give_up(path);
}

// Root (with the right to) enters a new network namespace; anyone else a new
// user namespace first, in which they stay who they are (their own ids mapped
// to themselves) and may set up the network namespace it owns.
void unshare_network() {
  if (::unshare(CLONE_NEWNET) == 0) return;
  if (errno != EPERM) give_up("unshare");
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) give_up("unshare");
  write_proc("/proc/self/setgroups", "deny");
  write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
  write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// A new namespace's loopback is down until brought up.
void loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) give_up("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) give_up("reading the loopback's flags");
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) give_up("bringing the loopback up");
  ::close(fd);
}

// Before every other start-up code: a user namespace can only be entered while
// the program has a single thread.
__attribute__((constructor(101))) void enter_private_network() {
  const char* wanted = std::getenv("TARNWICK_PRIVATE_NETWORK");
  if (wanted == nullptr || std::string_view(wanted) != "1") return;
  unshare_network();
  loopback_up();
  // The programs it starts share its namespace and do not move on.
  ::unsetenv("TARNWICK_PRIVATE_NETWORK");
}

}  // namespace
