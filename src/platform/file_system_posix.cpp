#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/process_info.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::platform {
namespace {

std::unexpected<SysError> last_error() { return std::unexpected(sys_error(errno)); }

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }
  // Closes now, reporting what close says (a write error may surface only here).
  std::expected<void, SysError> close() {
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) return last_error();
    return {};
  }

 private:
  int m_fd;
};

std::expected<Descriptor, SysError> open_fd(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return last_error();
  return std::expected<Descriptor, SysError>(std::in_place, fd);
}

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::unexpected<SysError> nul_in_path() { return std::unexpected(SysError{EINVAL, "nul byte found in provided data"}); }

std::unexpected<SysError> not_regular(const std::string& path) {
  return std::unexpected(
      SysError{EINVAL, quoted_value(path) + ": not a regular file (a FIFO, device or socket is not read or written)"});
}

std::unexpected<SysError> too_large(const std::string& path, std::uint64_t limit) {
  return std::unexpected(SysError{EFBIG, quoted_value(path) + ": larger than " + std::to_string(limit >> 20) + " MB"});
}

// What is at the path when it is not a regular file (and not missing): EISDIR
// for a folder, `not_regular` for the rest.
std::expected<void, SysError> check_regular(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return std::unexpected(sys_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return not_regular(path);
  return {};
}

// Opens a regular file without ever waiting: a FIFO or device is refused before
// an open for writing could block on it, and after any open by what it is.
std::expected<Descriptor, SysError> open_regular(const std::string& path, int flags, mode_t mode = 0) {
  if (holds_nul(path)) return nul_in_path();
  struct stat st {};
  if ((flags & O_ACCMODE) != O_RDONLY && ::stat(path.c_str(), &st) == 0) {
    if (auto ok = check_regular(path, st); !ok) return std::unexpected(ok.error());
  }
  auto fd = open_fd(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (!fd) return fd;
  if (::fstat(fd->get(), &st) != 0) return last_error();
  if (auto ok = check_regular(path, st); !ok) return std::unexpected(ok.error());
  return fd;
}

// Where a write to the path lands: symbolic links followed to their end (a
// dangling one to the file it names).
std::expected<std::string, SysError> resolve_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return last_error();
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(path, ec);
    if (ec) return std::unexpected(sys_error(ec.value()));
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  return std::unexpected(sys_error(ELOOP));
}

// Temporaries are named ".tw-<hash of the file name>-<pid>-XXXXXX": short, so
// that a long legal file name still has room, and telling whose they are.
std::string temporary_prefix(const std::filesystem::path& target) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const unsigned char c : target.filename().string()) hash = (hash ^ c) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", hash);
  return ".tw-" + std::string(buf) + "-";
}

// Gone, or ended and not yet reaped by its parent (a zombie runs no more).
bool process_gone(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const auto pid = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
  if (pid == 0 || pid == own_pid()) return false;
  return !process_running(pid);
}

// Whose a temporary is, by its name: ".tw-<8 hex digits>-<pid>-" is ours, for
// any file of the folder (a document, its backup); "<name>.tmp-<pid>-<n>" is
// of earlier versions for this file, which took no lock on it.
enum class TemporaryKind { none, locked, unlocked };
struct TemporaryName {
  TemporaryKind kind = TemporaryKind::none;
  std::string_view pid;
};
TemporaryName temporary_name(std::string_view entry, std::string_view old_prefix) {
  if (entry.starts_with(".tw-") && entry.size() > 13 && entry[12] == '-' &&
      entry.substr(4, 8).find_first_not_of("0123456789abcdef") == std::string_view::npos) {
    const std::string_view rest = entry.substr(13);
    return {TemporaryKind::locked, rest.substr(0, rest.find('-'))};
  }
  if (entry.starts_with(old_prefix)) {
    const std::string_view rest = entry.substr(old_prefix.size());
    return {TemporaryKind::unlocked, rest.substr(0, rest.find('-'))};
  }
  return {};
}

// The folder's own flock, taken `how` (LOCK_SH, or LOCK_EX | LOCK_NB); none
// where the folder cannot be opened or the lock is not had.
std::optional<Descriptor> lock_folder(const std::filesystem::path& dir, int how) {
  auto fd = open_fd(dir.empty() ? std::string(".") : dir.string(), O_RDONLY | O_DIRECTORY);
  if (!fd) return std::nullopt;
  int rc = 0;
  while ((rc = ::flock(fd->get(), how)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return std::nullopt;
  return std::move(*fd);
}

// Removes the entry when no writer holds its lock: its writer ended (or
// failed) before it was renamed. The name must still be the file locked.
void remove_if_left(int dir_fd, const char* name) {
  const int raw = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (raw < 0) return;
  Descriptor fd(raw);
  struct stat held {};
  struct stat named {};
  if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // its writer is at work (or the lock is unknown here)
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) ::unlinkat(dir_fd, name, 0);
}

// Removes the temporaries that writers left beside the file (each a whole copy
// of what they wrote): those of every file of the folder, as a writer killed
// while it wrote a file of its own (a backup under a name used once) leaves one
// that no later write of that name would find. A writer holds a flock on its
// temporary from its creation to its rename, so one that nobody holds is left
// for good, whichever process (or PID namespace: a number tells nothing there)
// made it; the folder's flock, shared by the writers while they create and
// lock theirs, keeps the sweep from meeting one between the two. An earlier
// version's temporary, which no lock guards, goes only when the process its
// name gives is gone.
void remove_stale_temporaries(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const auto folder = lock_folder(dir, LOCK_EX | LOCK_NB);
  if (!folder) return;  // a writer is making its temporary: the next write sweeps
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string old_prefix = target.filename().string() + ".tmp-";
  while (const dirent* e = ::readdir(d)) {
    const TemporaryName name = temporary_name(e->d_name, old_prefix);
    if (name.kind == TemporaryKind::locked || (name.kind == TemporaryKind::unlocked && process_gone(name.pid))) {
      remove_if_left(::dirfd(d), e->d_name);
    }
  }
  ::closedir(d);
}

// The whole regular file, opened with `flags`.
std::expected<std::string, SysError> read_whole(const std::string& path, int flags, std::uint64_t max_size) {
  TW_TRY(fd, open_regular(path, flags));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (static_cast<std::uint64_t>(st.st_size) > max_size) return too_large(path, max_size);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_size) return too_large(path, max_size);  // grown while read
  }
}

// A temporary of ours for `target` in its folder, holding `contents` with
// `mode`, flushed to disk, and its descriptor, which holds the temporary's
// flock until it is closed (after the rename). Nothing is left on a failure.
struct Temporary {
  std::string path;
  Descriptor fd;
};
std::expected<Temporary, SysError> write_temporary_file(const std::filesystem::path& target, std::string_view contents,
                                                        mode_t mode) {
  // mkstemp makes the file owner-only; it gets its final mode once written.
  std::string tmp =
      (target.parent_path() / (temporary_prefix(target) + std::to_string(::getpid()) + "-XXXXXX")).string();
  int raw_fd = -1;
  {
    // Created and locked while the folder's shared flock keeps a sweep out.
    const auto folder = lock_folder(target.parent_path(), LOCK_SH);
    raw_fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (raw_fd < 0) return std::unexpected(sys_error(errno));
    ::flock(raw_fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
  }
  Temporary made{tmp, Descriptor(raw_fd)};
  auto fail = [&](SysError error) -> std::expected<Temporary, SysError> {
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(error));
  };
  const int fd = made.fd.get();
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sys_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // The umask must not widen or narrow what we asked for.
  if (::fchmod(fd, mode) != 0) return fail(sys_error(errno));
  if (::fsync(fd) != 0) return fail(sys_error(errno));
  return made;
}

// Renames the temporary over `target` (`flags` for renameat2), then lets its
// lock go; on a failure the temporary is removed.
std::expected<void, SysError> put_in_place(Temporary& tmp, const std::filesystem::path& target, unsigned flags) {
  if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
    const SysError error = sys_error(errno);
    ::unlink(tmp.path.c_str());
    return std::unexpected(error);
  }
  return tmp.fd.close();
}

// Creates the folder and every missing one above it owner-only (0700): what
// Tarnwick creates holds an agent's keys and transcripts. Folders that exist keep
// their mode; one that another process creates meanwhile is fine.
std::expected<void, SysError> make_private_folder(const std::filesystem::path& dir) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) == 0) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto up = make_private_folder(dir.parent_path()); !up) return up;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return last_error();
  }
  return {};
}

std::expected<void, SysError> make_parents(const std::filesystem::path& parent) { return make_private_folder(parent); }

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(Descriptor fd, std::uint64_t size) : m_fd(std::move(fd)), m_size(size) {}

  std::uint64_t size() const override { return m_size; }

  std::expected<std::string, SysError> read_at(std::uint64_t offset, std::size_t length) override {
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(m_fd.get(), out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
  }

 private:
  Descriptor m_fd;
  std::uint64_t m_size;
};

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(Descriptor fd, mode_t mode) : m_fd(std::move(fd)), m_mode(mode) {}

  std::expected<void, SysError> write(std::string_view data) override {
    if (m_fd.get() < 0) return std::unexpected(sys_error(EBADF));
    while (!data.empty()) {
      const ssize_t n = ::write(m_fd.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  std::expected<void, SysError> finish() override {
    if (m_fd.get() < 0) return std::unexpected(sys_error(EBADF));
    // The umask must not widen or narrow what we asked for.
    if (::fchmod(m_fd.get(), m_mode) != 0) return last_error();
    if (::fsync(m_fd.get()) != 0) return last_error();
    return m_fd.close();
  }

 private:
  Descriptor m_fd;
  mode_t m_mode;
};

}  // namespace

bool FileSystem::exists(const std::string& path) {
  if (holds_nul(path)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<FileStamp> FileSystem::stamp(const std::string& path) {
  if (holds_nul(path)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return FileStamp{static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim),
                   static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<unsigned> FileSystem::mode_of(const std::string& path) {
  if (holds_nul(path)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::expected<std::string, SysError> FileSystem::read(const std::string& path, std::uint64_t max_size) {
  return read_whole(path, O_RDONLY, max_size);
}

std::expected<std::string, SysError> FileSystem::read_unlinked(const std::string& path, std::uint64_t max_size) {
  return read_whole(path, O_RDONLY | O_NOFOLLOW, max_size);
}

std::expected<Entry, SysError> FileSystem::entry(const std::string& path) {
  if (holds_nul(path)) return nul_in_path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Entry{};
    return last_error();
  }
  Entry e;
  e.kind = S_ISREG(st.st_mode)   ? EntryKind::file
           : S_ISDIR(st.st_mode) ? EntryKind::folder
           : S_ISLNK(st.st_mode) ? EntryKind::link
                                 : EntryKind::other;
  e.mode = static_cast<unsigned>(st.st_mode & 07777);
  e.size = static_cast<std::uint64_t>(st.st_size);
  return e;
}

std::expected<std::string, SysError> FileSystem::written_path(const std::string& path) {
  if (holds_nul(path)) return nul_in_path();
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(sys_error(ec.value()));
  for (int hops = 0; hops < 40; ++hops) {
    const auto folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec) return std::unexpected(sys_error(ec.value()));
    p = folder / p.filename();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.lexically_normal().string();
    const auto target = std::filesystem::read_symlink(p, ec);
    if (ec) return std::unexpected(sys_error(ec.value()));
    p = target.is_absolute() ? target : folder / target;
  }
  return std::unexpected(sys_error(ELOOP));
}

std::expected<void, SysError> FileSystem::set_mode(const std::string& path, unsigned mode) {
  TW_TRY(fd, open_regular(path, O_RDONLY | O_NOFOLLOW));
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return last_error();
  return {};
}

std::expected<std::unique_ptr<ReadableFile>, SysError> FileSystem::open_readable(const std::string& path) {
  TW_TRY(fd, open_regular(path, O_RDONLY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  return std::make_unique<PosixReadableFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

std::expected<void, SysError> FileSystem::write_file_with_parents(const std::string& path, std::string_view contents,
                                                                  const ReplaceOptions& options) {
  if (holds_nul(path)) return nul_in_path();
  TW_TRY(resolved, (options.follow_links ? resolve_links(path) : std::expected<std::string, SysError>(path)));
  const std::filesystem::path target(resolved);
  if (auto r = make_parents(target.parent_path()); !r) return r;

  mode_t mode = static_cast<mode_t>(options.new_file_mode);
  struct stat st {};
  const int looked = options.follow_links ? ::stat(target.c_str(), &st) : ::lstat(target.c_str(), &st);
  if (looked == 0 && !S_ISLNK(st.st_mode)) {
    if (auto ok = check_regular(path, st); !ok) return ok;
    if (!options.force_mode) mode = st.st_mode & 07777;
  }
  remove_stale_temporaries(target);
  TW_TRY(tmp, write_temporary_file(target, contents, mode));
  if (options.before_rename) options.before_rename();
  return put_in_place(tmp, target, 0);
}

std::expected<void, SysError> FileSystem::write_new(const std::string& path, std::string_view contents, unsigned mode) {
  if (holds_nul(path)) return nul_in_path();
  const std::filesystem::path target(path);
  if (auto r = make_parents(target.parent_path()); !r) return r;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return std::unexpected(sys_error(EEXIST));
  remove_stale_temporaries(target);
  TW_TRY(tmp, write_temporary_file(target, contents, static_cast<mode_t>(mode)));
  // Never over anything that appeared meanwhile: the rename itself refuses.
  return put_in_place(tmp, target, RENAME_NOREPLACE);
}

std::expected<TemporaryCopy, SysError> FileSystem::write_temporary(const std::string& target,
                                                                   std::string_view contents) {
  if (holds_nul(target)) return nul_in_path();
  const std::filesystem::path at(target);
  if (auto r = make_parents(at.parent_path()); !r) return std::unexpected(r.error());
  remove_stale_temporaries(at);
  TW_TRY(tmp, write_temporary_file(at, contents, 0600));
  return TemporaryCopy(std::move(tmp.path), tmp.fd.release());
}

TemporaryCopy::TemporaryCopy(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

TemporaryCopy::TemporaryCopy(TemporaryCopy&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}

TemporaryCopy::~TemporaryCopy() {
  if (m_fd < 0) return;
  ::unlink(m_path.c_str());  // before the lock goes: no sweep meets it unheld
  ::close(m_fd);
}

std::expected<std::unique_ptr<WritableFile>, SysError> FileSystem::create_new(const std::string& path, unsigned mode) {
  if (holds_nul(path)) return nul_in_path();
  TW_TRY(fd, open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600));
  return std::make_unique<PosixWritableFile>(std::move(fd), static_cast<mode_t>(mode));
}

std::expected<void, SysError> FileSystem::rename(const std::string& from, const std::string& to) {
  if (holds_nul(from) || holds_nul(to)) return nul_in_path();
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::expected<void, SysError> FileSystem::rename_new(const std::string& from, const std::string& to) {
  if (holds_nul(from) || holds_nul(to)) return nul_in_path();
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_error();
  return {};
}

std::expected<void, SysError> FileSystem::make_private_dir(const std::string& path) {
  if (holds_nul(path)) return nul_in_path();
  return make_private_folder(path);
}

std::expected<void, SysError> FileSystem::truncate(const std::string& path) {
  TW_TRY(fd, open_regular(path, O_WRONLY));
  if (::ftruncate(fd.get(), 0) != 0) return last_error();
  return {};
}

std::expected<void, SysError> FileSystem::ensure_appendable(const std::string& path) {
  TW_TRY(fd, open_regular(path, O_WRONLY | O_CREAT | O_APPEND, 0600));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd.get(), st.st_mode & S_IRWXU) != 0) return last_error();
  return {};
}

std::expected<void, SysError> FileSystem::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::expected<void, SysError> FileSystem::remove_tree(const std::string& path) {
  if (holds_nul(path)) return nul_in_path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::unexpected(sys_error(ENOTDIR));
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // removes links, never follows them
  if (ec) return std::unexpected(sys_error(ec.value()));
  return {};
}

std::vector<std::string> FileSystem::list_dir(const std::string& path) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return out;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  ::closedir(dir);
  return out;
}

std::expected<std::string, SysError> FileSystem::make_temp_dir(const std::string& prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name = (base / (prefix + "XXXXXX")).string();
  // mkdtemp creates the folder with mode 0700.
  if (::mkdtemp(name.data()) == nullptr) return last_error();
  return name;
}

bool FileSystem::writable_by_user(const std::string& path) {
  std::filesystem::path p(path);
  struct stat st {};
  while (::stat(p.c_str(), &st) != 0) {
    if (!p.has_parent_path() || p.parent_path() == p) return false;
    p = p.parent_path();
  }
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

FileSystem& real_file_system() {
  static FileSystem files;
  return files;
}

}  // namespace tarnwick::platform
