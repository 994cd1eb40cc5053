#pragma once
// The document lock of platform/document_lock.h, awaited: a holder that waits
// for a slow step (a validator run as a child) keeps the lock across its
// awaits and holds no thread meanwhile. Waiting for it holds none either: the
// in-process queue hands the lock over by resuming the waiter on its
// executor, and another process's flock is tried without blocking, again
// after a short awaited pause while it is taken.
#include <expected>
#include <string>

#include "platform/document_lock.h"
#include "util/awaitable.h"

namespace tarnwick::platform {

class AsyncDocumentLock {
 public:
  // Waits for the document's lock on the awaiting coroutine's executor.
  static boost::asio::awaitable<AsyncDocumentLock> take(std::string path);

  ~AsyncDocumentLock();
  AsyncDocumentLock(AsyncDocumentLock&& other) noexcept;
  AsyncDocumentLock(const AsyncDocumentLock&) = delete;
  AsyncDocumentLock& operator=(const AsyncDocumentLock&) = delete;
  AsyncDocumentLock& operator=(AsyncDocumentLock&&) = delete;

  // As DocumentLock::held.
  std::expected<void, SysError> held() const;

  // For the synchronous steps between two awaits: while a `Here` lives, the
  // calling thread counts as this lock's holder, so that a DocumentLock of the
  // same document taken on it (by code that locks for itself) is this one
  // taken again. Never await while it lives.
  class Here {
   public:
    explicit Here(DocumentLock::State* state);
    ~Here();
    Here(const Here&) = delete;
    Here& operator=(const Here&) = delete;

   private:
    DocumentLock::State* m_state;
  };
  Here here() const { return Here(m_state); }

 private:
  explicit AsyncDocumentLock(DocumentLock::State* state) : m_state(state) {}
  DocumentLock::State* m_state;
};

}  // namespace tarnwick::platform
