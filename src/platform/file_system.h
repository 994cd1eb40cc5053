#pragma once
// The files interface: every read, write and check of a file goes through it,
// so the rest of the tree holds no system calls. `real_file_system()` is the
// operating system's; a test may hand a caller a version of its own.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tarnwick::platform {

// A file opened for reading at chosen offsets (the log tail reads backwards
// from the end without reading the rest).
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // The size when it was opened.
  virtual std::uint64_t size() const = 0;
  // `length` bytes from `offset`; fewer only where the file ends first.
  virtual std::expected<std::string, SysError> read_at(std::uint64_t offset, std::size_t length) = 0;
};

struct ReplaceOptions {
  unsigned new_file_mode = 0644;        // an existing file keeps its own mode
  std::function<void()> before_rename;  // runs once the data is on disk (tests die here)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether the path names anything (links are followed; one that cannot be
  // looked at counts as missing).
  virtual bool exists(const std::string& path) = 0;

  // The whole file.
  virtual std::expected<std::string, SysError> read(const std::string& path) = 0;

  // Opens a file for `ReadableFile::read_at`; a folder is refused (EISDIR).
  virtual std::expected<std::unique_ptr<ReadableFile>, SysError> open_readable(const std::string& path) = 0;

  // Replaces the file with `contents`: creates missing parent folders, writes a
  // temporary file in the same folder, flushes it and renames it over the
  // target, so a failed or interrupted write leaves the old file whole.
  virtual std::expected<void, SysError> replace(const std::string& path, std::string_view contents,
                                                const ReplaceOptions& options) = 0;

  // Creates the folder readable by its owner only (and its missing parents)
  // unless something exists at the path already.
  virtual std::expected<void, SysError> make_private_dir(const std::string& path) = 0;

  // Empties an existing file; a missing file is an error.
  virtual std::expected<void, SysError> truncate(const std::string& path) = 0;

  // Checks that the file can be opened for appending, creating it empty when
  // missing.
  virtual std::expected<void, SysError> ensure_appendable(const std::string& path) = 0;

  // The names of a folder's entries, "." and ".." left out; none when it
  // cannot be read.
  virtual std::vector<std::string> list_dir(const std::string& path) = 0;

  // A new folder that only its owner may enter (0700), with a fresh random
  // name below the system's temporary folder: "<tmp>/<prefix>XXXXXX".
  virtual std::expected<std::string, SysError> make_temp_dir(const std::string& prefix) = 0;

  // Whether the folder is the user's to write into by its owner and mode bits
  // (root's power to write anywhere does not count): the nearest existing
  // folder on the way to `path` is the one checked.
  virtual bool writable_by_user(const std::string& path) = 0;
};

FileSystem& real_file_system();

}  // namespace tarnwick::platform
