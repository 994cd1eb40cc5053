/*
 * Replaces whole files atomically: it creates missing parent folders, writes a temporary sibling,
 * syncs it and renames it over the target. It also hands out per-file recursive locks for callers'
 * read-modify-write, from a static map keyed by the normalised absolute path. A replaced file
 * keeps the permission bits of the old one; a new file gets the requested mode.
 */
#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace tarnwick {
namespace {

std::string lock_key(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

std::expected<void, SysError> make_parents(const std::filesystem::path& parent) {
  // An empty parent (a bare file name) means the current folder, which needs no creation.
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    // Another writer may have created it meanwhile.
    if (std::filesystem::is_directory(parent)) return {};
    // Any other failure, such as a plain file sitting at that path, reports the original error
    // code.
    return std::unexpected(platform::sys_error(ec.value()));
  }
  return {};
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock_file(const std::string& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> registry;
  std::recursive_mutex* m = nullptr;
  {
    std::lock_guard guard(registry_mutex);
    // The first call for a key inserts an empty slot, which the next line fills; later calls reuse
    // the same mutex.
    auto& slot = registry[lock_key(path)];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    m = slot.get();
  }
  // The file mutex is locked only after the registry mutex is released, so a thread waiting on one
  // file does not block lookups for other files.
  return std::unique_lock(*m);
}

std::expected<void, SysError> write_file_with_parents(const std::string& path, std::string_view contents,
                                                      unsigned new_file_mode) {
  return write_file_with_parents(path, contents, new_file_mode, {});
}

std::expected<void, SysError> write_file_with_parents(const std::string& path, std::string_view contents,
                                                      unsigned new_file_mode,
                                                      const std::function<void()>& before_rename) {
  const std::filesystem::path target(path);
  if (auto r = make_parents(target.parent_path()); !r) return r;

  mode_t mode = static_cast<mode_t>(new_file_mode);
  struct stat st {};
  // Only the permission bits of an existing target are carried over, including setuid, setgid and
  // sticky. If stat fails, the file is treated as new.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  thread_local std::mt19937_64 rng{std::random_device{}()};
  // The process id and a random suffix keep concurrent writers, in this or other processes, from
  // picking the same name; O_EXCL makes a clash fail instead of sharing a file.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(platform::sys_error(errno));
  ::fchmod(fd, mode);  // the umask must not widen or narrow what we asked for
  // Closes and deletes the temporary before reporting, so a failed write leaves only the old
  // target behind.
  auto fail = [&](int err) -> std::expected<void, SysError> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(platform::sys_error(err));
  };
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at `done`, and it retries on
  // EINTR. Empty contents skip the loop and produce an empty file.
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the rename, so the name never points at a half-written file.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(platform::sys_error(err));
  }
  if (before_rename) before_rename();
  // A rename within one folder replaces the target in one step. On failure the temporary is
  // removed and the target is untouched.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(platform::sys_error(err));
  }
  return {};
}

}  // namespace tarnwick
