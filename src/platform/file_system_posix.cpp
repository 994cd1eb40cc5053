#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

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

std::expected<void, SysError> make_parents(const std::filesystem::path& parent) {
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    // Another writer may have created it meanwhile.
    if (std::filesystem::is_directory(parent)) return {};
    return std::unexpected(sys_error(ec.value()));
  }
  return {};
}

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

class PosixFileSystem final : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  std::expected<std::string, SysError> read(const std::string& path) override {
    auto fd = open_fd(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    std::string out;
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(fd->get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::expected<std::unique_ptr<ReadableFile>, SysError> open_readable(const std::string& path) override {
    auto fd = open_fd(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return std::unexpected(sys_error(EISDIR));
    return std::make_unique<PosixReadableFile>(std::move(*fd), static_cast<std::uint64_t>(st.st_size));
  }

  std::expected<void, SysError> replace(const std::string& path, std::string_view contents,
                                        const ReplaceOptions& options) override {
    const std::filesystem::path target(path);
    if (auto r = make_parents(target.parent_path()); !r) return r;

    mode_t mode = static_cast<mode_t>(options.new_file_mode);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    thread_local std::mt19937_64 rng{std::random_device{}()};
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007);
    auto fd = open_fd(tmp, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!fd) return std::unexpected(fd.error());
    auto fail = [&](SysError error) -> std::expected<void, SysError> {
      ::unlink(tmp.c_str());
      return std::unexpected(std::move(error));
    };
    ::fchmod(fd->get(), mode);  // the umask must not widen or narrow what we asked for
    std::size_t done = 0;
    while (done < contents.size()) {
      const ssize_t n = ::write(fd->get(), contents.data() + done, contents.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(sys_error(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd->get()) != 0) return fail(sys_error(errno));
    if (auto closed = fd->close(); !closed) return fail(closed.error());
    if (options.before_rename) options.before_rename();
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(sys_error(errno));
    return {};
  }

  std::expected<void, SysError> make_private_dir(const std::string& path) override {
    if (exists(path)) return {};
    std::error_code ignored;  // a parent that cannot be made shows in mkdir's error
    const std::filesystem::path dir(path);
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ignored);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
    return {};
  }

  std::expected<void, SysError> truncate(const std::string& path) override {
    auto fd = open_fd(path, O_WRONLY | O_TRUNC);
    if (!fd) return std::unexpected(fd.error());
    return {};
  }

  std::expected<void, SysError> ensure_appendable(const std::string& path) override {
    auto fd = open_fd(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!fd) return std::unexpected(fd.error());
    return {};
  }

  std::vector<std::string> list_dir(const std::string& path) override {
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

  std::expected<std::string, SysError> make_temp_dir(const std::string& prefix) override {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string name = (base / (prefix + "XXXXXX")).string();
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(name.data()) == nullptr) return last_error();
    return name;
  }

  bool writable_by_user(const std::string& path) override {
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
};

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem files;
  return files;
}

}  // namespace tarnwick::platform
