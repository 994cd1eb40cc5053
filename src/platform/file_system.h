#pragma once
// The files: every read, write and check of a file goes through this class,
// so the rest of the tree holds no system calls. It keeps no state; callers
// reach it through `real_file_system()`, and its tests run it against real
// scratch folders.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/document_lock.h"
#include "platform/sys_error.h"

namespace tarnwick::platform {

// Far above any real configuration or env file; larger reads are refused.
constexpr std::uint64_t k_max_read_size = 64ull << 20;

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

// A new file written in pieces (a download) before it is renamed into place.
// Owner-only while written; `finish` gives it its mode.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Appends all of `data`.
  virtual std::expected<void, SysError> write(std::string_view data) = 0;
  // Gives the file its mode, flushes it to disk and closes it.
  virtual std::expected<void, SysError> finish() = 0;
};

struct ReplaceOptions {
  unsigned new_file_mode = 0644;        // an existing file keeps its own mode
  bool force_mode = false;              // unless this is set: then it gets new_file_mode too
  bool follow_links = true;             // false: a link at the path is replaced itself, its target left alone
  std::function<void()> before_rename;  // runs once the data is on disk (tests die here)
};

// For a file that holds secrets (API keys, tokens, env values): owner-only
// (0600) after every write, also where it was there with a wider mode.
inline ReplaceOptions secret_file_options() { return ReplaceOptions{.new_file_mode = 0600, .force_mode = true}; }

// What tells one version of a file from the next: its size and modification
// time (nanoseconds since the epoch), and what a writer cannot set back: the
// time of the inode's last change (a write that puts the modification time
// back changes it) and the file itself (a file renamed over it is another).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// What is at a path itself, a link not followed.
enum class EntryKind { missing, file, folder, link, other };
struct Entry {
  EntryKind kind = EntryKind::missing;
  unsigned mode = 0;  // permission bits
  std::uint64_t size = 0;
};

// A temporary file of `FileSystem::write_temporary`: held (its flock) while
// this lives, so that no other writer's sweep takes it, and removed with it.
class TemporaryCopy {
 public:
  TemporaryCopy(std::string path, int fd);
  ~TemporaryCopy();
  TemporaryCopy(TemporaryCopy&& other) noexcept;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(TemporaryCopy&&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  int m_fd;
};

class FileSystem {
 public:
  // Whether the path names anything (links are followed; one that cannot be
  // looked at counts as missing).
  bool exists(const std::string& path);

  // A regular file's stamp (links followed); none for anything else and for a
  // path that cannot be looked at.
  std::optional<FileStamp> stamp(const std::string& path);

  // A regular file's permission bits (links followed); none for anything else
  // and for a path that cannot be looked at.
  std::optional<unsigned> mode_of(const std::string& path);

  // What is at the path itself (a link is told as a link, not followed); an
  // entry that cannot be looked at for another reason than its absence is an
  // error.
  std::expected<Entry, SysError> entry(const std::string& path);

  // The absolute path a write to `path` lands at: links followed to their end
  // (a dangling one to the file it names), the folders on the way by their
  // real names.
  std::expected<std::string, SysError> written_path(const std::string& path);

  // Gives the regular file at the path (never a link's target) the mode.
  std::expected<void, SysError> set_mode(const std::string& path, unsigned mode);

  // The whole file. Opening never waits (a FIFO without a writer), and only a
  // regular file is read: anything else, and a file above `max_size`, is an
  // error naming the path.
  std::expected<std::string, SysError> read(const std::string& path, std::uint64_t max_size = k_max_read_size);

  // As `read`, for the file at the path itself: a link is refused (ELOOP).
  std::expected<std::string, SysError> read_unlinked(const std::string& path, std::uint64_t max_size);

  // Opens a regular file for `ReadableFile::read_at` without waiting; a folder
  // is refused (EISDIR), a FIFO, device or socket as `read` refuses it.
  std::expected<std::unique_ptr<ReadableFile>, SysError> open_readable(const std::string& path);

  // The whole-file writer: replaces the file with `contents`. Creates missing
  // parent folders, writes a temporary file (short name, owner-only until
  // renamed) in the same folder, flushes it and renames it over the target, so
  // a failed or interrupted write leaves the old file whole and no temporary
  // behind. A symbolic link is
  // followed and its target replaced; a path holding NUL, and a FIFO, device,
  // socket or folder at the path, are refused. The writer holds a flock on its
  // temporary until the rename; the temporaries beside the file that nobody
  // holds (their writers died: in this process's PID namespace or another)
  // are removed.
  std::expected<void, SysError> write_file_with_parents(const std::string& path, std::string_view contents,
                                                        const ReplaceOptions& options);

  // Creates the file with `contents` and `mode` in one step, as
  // `write_file_with_parents` writes (a temporary renamed into place), unless
  // anything is at the path already (a link included): that is EEXIST, and
  // nothing is written.
  std::expected<void, SysError> write_new(const std::string& path, std::string_view contents, unsigned mode);

  // A copy of `contents` for a reader that needs it beside `target` for a
  // while (a program that checks it where the document is), owner-only, under
  // the name `write_file_with_parents` gives its own temporaries for `target`,
  // held as they are while it lives and removed when it goes: should this
  // process die first, the next write beside `target` (a
  // `write_file_with_parents` of it, or this) removes it.
  std::expected<TemporaryCopy, SysError> write_temporary(const std::string& target, std::string_view contents);

  // Creates a file that is not there yet (nor a link by its name) for
  // `WritableFile`, which gives it `mode` when finished.
  std::expected<std::unique_ptr<WritableFile>, SysError> create_new(const std::string& path, unsigned mode);

  // Renames `from` over `to` in one step (both in one file system): whoever
  // opens `to` finds the old file or the new one. A link at `to` is replaced
  // itself, not followed.
  std::expected<void, SysError> rename(const std::string& from, const std::string& to);

  // As `rename`, unless anything is at `to` (a link included): that is
  // EEXIST, and nothing is renamed.
  std::expected<void, SysError> rename_new(const std::string& from, const std::string& to);

  // Creates the folder readable by its owner only (and its missing parents)
  // unless something exists at the path already.
  std::expected<void, SysError> make_private_dir(const std::string& path);

  // Empties an existing regular file; a missing file is an error.
  std::expected<void, SysError> truncate(const std::string& path);

  // Checks that the file can be opened for appending without waiting, creating
  // it empty and owner-only (0600) when missing; one that others could read is
  // made owner-only (what is appended, a program's log, may hold secrets).
  std::expected<void, SysError> ensure_appendable(const std::string& path);

  // Removes a file (not a folder); a link is removed itself, not what it
  // names. A missing file is an error.
  std::expected<void, SysError> remove_file(const std::string& path);
  // Removes a folder and everything in it; links inside are removed, never
  // followed. A missing folder, and anything at the path but a folder (a link
  // to one included), is an error and nothing is removed.
  std::expected<void, SysError> remove_tree(const std::string& path);
  // The names of a folder's entries, "." and ".." left out; none when it
  // cannot be read.
  std::vector<std::string> list_dir(const std::string& path);

  // A new folder that only its owner may enter (0700), with a fresh random
  // name below the system's temporary folder: "<tmp>/<prefix>XXXXXX".
  std::expected<std::string, SysError> make_temp_dir(const std::string& prefix);

  // Whether the folder is the user's to write into by its owner and mode bits
  // (root's power to write anywhere does not count): the nearest existing
  // folder on the way to `path` is the one checked.
  bool writable_by_user(const std::string& path);
};

FileSystem& real_file_system();

}  // namespace tarnwick::platform
