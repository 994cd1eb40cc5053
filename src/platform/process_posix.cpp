/*
 * Starts child processes with posix_spawn and collects their output and exit status. spawn rejects
 * strings that hold NUL bytes and resolves a bare program name on the PATH the child will receive.
 * It then builds file actions (stdin from /dev/null, stdout and stderr to a pipe or an appended
 * file, descriptors from 3 up closed, an optional chdir) and attributes (its own group or session,
 * an empty signal mask, default dispositions), and spawns with our environment merged with the
 * requested changes. run_captured drains both pipes with poll and only then reaps the child with
 * wait_child. Fd and the two init wrappers release what they hold on every early return.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "platform/environment.h"
#include "util/text.h"
#include "util/try.h"

extern char** environ;

namespace tarnwick::platform {
namespace {

// Owns one descriptor. Moving transfers it by release(), so exactly one Fd closes it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& o) noexcept : m_fd(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

// Each holds what its init returned; only an initialised one is destroyed.
struct FileActions {
  posix_spawn_file_actions_t fa;
  // init runs as the member initializer; every user checks init_rc before touching fa.
  int init_rc = posix_spawn_file_actions_init(&fa);
  ~FileActions() {
    if (init_rc == 0) posix_spawn_file_actions_destroy(&fa);
  }
};

struct Attr {
  posix_spawnattr_t attr;
  int init_rc = posix_spawnattr_init(&attr);
  ~Attr() {
    if (init_rc == 0) posix_spawnattr_destroy(&attr);
  }
};

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Keeps the order of our own environment and lets the changes override or remove entries,
// appending new names at the end. With environ A=1 and B=2 and the changes {B, none} and {C, "3"},
// the result is A=1 then C=3. An environ entry without '=' becomes "KEY=".
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kv(*e);
    const auto eq = kv.find('=');
    std::string key(kv.substr(0, eq));
    // A name that appears twice in environ keeps its first position and its later value.
    if (!vars.contains(key)) order.push_back(key);
    vars[key] = eq == std::string_view::npos ? std::string() : std::string(kv.substr(eq + 1));
  }
  for (const auto& c : changes) {
    if (!c.value) {
      vars.erase(c.name);
      continue;
    }
    if (!vars.contains(c.name)) order.push_back(c.name);
    vars[c.name] = *c.value;
  }
  std::vector<std::string> out;
  // Walking the order and looking each name up in vars drops the names a change erased.
  for (const auto& k : order) {
    if (auto it = vars.find(k); it != vars.end()) out.push_back(k + "=" + it->second);
  }
  return out;
}

}  // namespace

// The scan runs backwards, so the last change to PATH wins. A change that removes PATH returns
// nothing, and spawning a bare name then fails as not found.
std::optional<std::string> child_path(const SpawnSpec& launch) {
  for (auto it = launch.env.rbegin(); it != launch.env.rend(); ++it) {
    if (it->name == "PATH") return it->value;
  }
  return get_env("PATH");
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value) {
  // Empty entries are skipped, not taken as the current directory, and the first executable
  // regular file wins. stat follows symbolic links, so a link to such a file also counts.
  for (const auto dir : split(path_value, ':')) {
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::expected<Child, SysError> spawn(const SpawnSpec& launch) {
  // A NUL would cut the C string short when handed to posix_spawn, so it is refused as EINVAL.
  if (has_nul(launch.program)) return std::unexpected(SysError{EINVAL, "nul byte found in provided data"});
  for (const auto& a : launch.args) {
    if (has_nul(a)) return std::unexpected(SysError{EINVAL, "nul byte found in provided data"});
  }
  for (const auto& e : launch.env) {
    if (has_nul(e.name) || (e.value && has_nul(*e.value))) {
      return std::unexpected(SysError{EINVAL, "nul byte found in provided data"});
    }
  }

  std::filesystem::path program = launch.program;
  if (launch.program.find('/') == std::string::npos) {
    const auto path = child_path(launch);
    auto found = path ? find_on_path(launch.program, *path) : std::nullopt;
    // Both a missing PATH and a name found in no directory report program_not_found.
    if (!found) return std::unexpected(program_not_found());
    program = *found;
  }

  FileActions fa;
  if (fa.init_rc != 0) return std::unexpected(sys_error(fa.init_rc));
  Attr attr;
  if (attr.init_rc != 0) return std::unexpected(sys_error(attr.init_rc));
  // The write ends are local Fds. They close when spawn returns, after posix_spawn has copied them
  // into the child, so the parent keeps only the read ends and sees end of file once the child and
  // its descendants close their output.
  Fd out_read, err_read, out_write, err_write;
  auto make_output = [&](int target, const std::optional<std::filesystem::path>& file, Fd& read_end,
                         Fd& write_end) -> std::expected<void, SysError> {
    if (file) {
      const int rc =
          posix_spawn_file_actions_addopen(&fa.fa, target, file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (rc != 0) return std::unexpected(sys_error(rc));
      return {};
    }
    int fds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of this child's exec and out of any other
    // process spawned meanwhile.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(sys_error(errno));
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    // dup2 clears close-on-exec on the target, so only descriptor 1 or 2 reaches the program.
    const int rc = posix_spawn_file_actions_adddup2(&fa.fa, write_end.get(), target);
    if (rc != 0) return std::unexpected(sys_error(rc));
    return {};
  };
  // With /dev/null as input, a child that reads stdin gets end of file at once instead of
  // blocking.
  if (int rc = posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0); rc != 0) {
    return std::unexpected(sys_error(rc));
  }
  if (auto r = make_output(1, launch.stdout_file, out_read, out_write); !r) return std::unexpected(r.error());
  if (auto r = make_output(2, launch.stderr_file, err_read, err_write); !r) return std::unexpected(r.error());
  // Nothing else of ours reaches the child, whatever other threads opened.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&fa.fa, 3); rc != 0) return std::unexpected(sys_error(rc));
  // An empty cwd leaves the child in our working directory.
  if (!launch.cwd.empty()) {
    if (int rc = posix_spawn_file_actions_addchdir_np(&fa.fa, launch.cwd.c_str()); rc != 0) {
      return std::unexpected(sys_error(rc));
    }
  }

  // Setting the mask and the default dispositions keeps the child from inheriting a signal we
  // block or ignore.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= launch.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  // A setting that does not take would start the child outside its own group or
  // with our signal mask: that is the spawn's failure.
  int attr_rc = posix_spawnattr_setflags(&attr.attr, flags);
  // Group 0 makes the child lead a new group whose id is its own pid.
  if (attr_rc == 0 && !launch.new_session) attr_rc = posix_spawnattr_setpgroup(&attr.attr, 0);
  sigset_t empty;
  sigemptyset(&empty);
  if (attr_rc == 0) attr_rc = posix_spawnattr_setsigmask(&attr.attr, &empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGCHLD);
  // SIGPIPE, SIGINT, SIGTERM, SIGHUP and SIGCHLD return to their default actions in the child,
  // even where this process ignores them.
  if (attr_rc == 0) attr_rc = posix_spawnattr_setsigdefault(&attr.attr, &defaults);
  if (attr_rc != 0) return std::unexpected(sys_error(attr_rc));

  std::vector<std::string> argv_store;
  argv_store.reserve(launch.args.size() + 1);
  // argv[0] is the program as given, not the path it resolved to.
  argv_store.push_back(launch.program);
  argv_store.insert(argv_store.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = child_environment(launch.env);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &fa.fa, &attr.attr, argv.data(), envp.data());
  if (rc != 0) {
    // ENOENT, as for a path with a slash that does not exist, is reported as program_not_found.
    return std::unexpected(rc == ENOENT ? program_not_found() : sys_error(rc));
  }
  // The caller owns the returned read ends and must close them. A stream sent to a file has -1
  // here.
  return Child{pid, out_read.release(), err_read.release()};
}

std::expected<ExitStatus, SysError> wait_child(pid_t pid) {
  int status = 0;
  // waitpid is retried when a signal interrupts it. Without WUNTRACED it returns only once the
  // child has ended.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(sys_error(errno));
  }
  ExitStatus s;
  if (WIFEXITED(status)) {
    // The exit code is the low 8 bits the child passed, 0 to 255.
    s.code = static_cast<int>(static_cast<std::int32_t>(WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

// Reading both pipes in one poll loop keeps a child that fills one pipe from blocking while we
// wait on the other. poll has no time-out, so this returns only when both pipes reach their end.
std::expected<Captured, SysError> run_captured(const SpawnSpec& launch) {
  TW_TRY(child, spawn(launch));
  Fd out(child.out_fd), err(child.err_fd);
  Captured result;
  std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  // A stream sent to a file has no pipe and counts as finished from the start. poll ignores its
  // negative descriptor.
  int open = (out.get() >= 0) + (err.get() >= 0);
  char buf[65536];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // At end of file the pipe reports POLLHUP and read returns 0, which retires that slot;
      // setting its fd to -1 makes poll skip it from then on.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // The child is reaped only after both pipes have ended.
  TW_TRY(status, wait_child(child.pid));
  result.status = status;
  return result;
}

}  // namespace tarnwick::platform
