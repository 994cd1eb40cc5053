#pragma once
// The lock of one document's read-modify-write, inside the process and across
// processes. Inside the process, every holder of a document waits in one queue
// (first come, first served); across processes, the holder takes an advisory
// flock on a lock file of our own in $HOME/.tarnwick/locks, named for the
// document and keyed by the path a write to it lands at (links and linked
// folders resolved, `document_lock_path`), so that every way of naming a
// document leads to the one lock. Nothing is left in OpenClaw's folders
// (OpenClaw takes "<path>.lock" itself by creating it, and waits while that
// file exists).
//
// Two ways to hold it: `DocumentLock` waits on the calling thread (and the
// same thread may take it again: the outermost holder keeps the flock);
// `AsyncDocumentLock` (platform/async_document_lock.h) is awaited and held
// across awaits without holding a thread.
//
// Where the lock cannot be taken (its folder or file cannot be made, or the
// flock is refused), `held` says so in words naming the lock file and the
// reason, and the holder must not go on with its change: a write that is not
// locked could lose another's.
#include <expected>
#include <string>

#include "platform/sys_error.h"

namespace tarnwick::platform {

class DocumentLock {
 public:
  // "<home>/.tarnwick/locks/<file name>-<16 hex digits>.lock" for the
  // document's absolute, resolved path; beside the document when there is no home.
  static std::string document_lock_path(const std::string& absolute_path, const std::string& home);

  // The key of a document: where a write to `path` lands (absolute, links and
  // linked folders resolved; the path made absolute and normal when that
  // cannot be told).
  static std::string document_key(const std::string& path);

  explicit DocumentLock(const std::string& path);
  ~DocumentLock();
  DocumentLock(DocumentLock&& other) noexcept;
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;
  DocumentLock& operator=(DocumentLock&&) = delete;

  // Why the lock could not be taken ("无法加锁 <lock file>: <reason>"); a
  // nested holder sees the outermost one's.
  std::expected<void, SysError> held() const;

  struct State;

 private:
  State* m_state;
};

}  // namespace tarnwick::platform
