#pragma once
// The one read-modify-write of a document: under the document's lock from the
// read to the rename, it reads the file, turns it into the document by the
// document's own rule (which refuses what it cannot read), hands that to the
// change, and writes what the change made with the rule's mode, through the
// whole-file writer (`FileSystem::write_file_with_parents`). A refused read, a
// refused change and a change that leaves the document alone write nothing.
// Two forms: `edit_document` waits for the lock on the calling thread,
// `edit_document_awaited` awaits it holding no thread.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/async_document_lock.h"
#include "platform/document_lock.h"
#include "platform/file_system.h"
#include "util/awaitable.h"

namespace tarnwick::platform {

// What the read found: the text, none for a missing file, or why it could not
// be read (a folder, a FIFO, a file too large, no permission).
using ReadText = std::expected<std::optional<std::string>, SysError>;

// The file's text as the edits read it, for a reader outside of an edit.
ReadText read_document_text(const std::string& path);

// How one kind of document is read and written.
template <typename Doc>
struct DocumentRule {
  // The document the read gives, or the words of why it cannot be edited.
  std::function<std::expected<Doc, std::string>(const ReadText& text)> read;
  // The file's text for the document, or the words of why it cannot be made.
  std::function<std::expected<std::string, std::string>(const Doc& doc)> write;
  // The file's mode: the secret-file rule (`secret_file_options`) for a file
  // holding keys, else an existing file keeps its own.
  ReplaceOptions mode;
  // Put before the text of a failed lock or write ("写入配置文件失败: ").
  std::string write_failure;
};

// What a change does with the document: true to write it, false to leave the
// file alone; an error refuses the edit.
template <typename Doc>
using DocumentChange = std::function<std::expected<bool, std::string>(Doc& doc)>;

// The edit's steps once the lock is held, on the text of the file; the rule
// and change of a document in their text form.
using TextChange = std::function<std::expected<std::optional<std::string>, std::string>(const ReadText& text)>;
std::expected<void, std::string> edit_text_locked(const std::string& path, const TextChange& change,
                                                  const ReplaceOptions& mode, const std::string& write_failure);

template <typename Doc>
TextChange text_change(const DocumentRule<Doc>& rule, const DocumentChange<Doc>& change) {
  return [&rule, &change](const ReadText& text) -> std::expected<std::optional<std::string>, std::string> {
    auto doc = rule.read(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto changed = change(*doc);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (!*changed) return std::optional<std::string>();
    auto written = rule.write(*doc);
    if (!written) return std::unexpected(std::move(written.error()));
    return std::optional<std::string>(std::move(*written));
  };
}

// With the lock already held by the caller (a DocumentLock of this thread, or
// an AsyncDocumentLock under its `here()`): the steps alone.
template <typename Doc>
std::expected<void, std::string> edit_document_locked(const std::string& path, const DocumentRule<Doc>& rule,
                                                      const DocumentChange<Doc>& change) {
  return edit_text_locked(path, text_change(rule, change), rule.mode, rule.write_failure);
}

template <typename Doc>
std::expected<void, std::string> edit_document(const std::string& path, const DocumentRule<Doc>& rule,
                                               const DocumentChange<Doc>& change) {
  DocumentLock lock(path);
  if (auto held = lock.held(); !held) return std::unexpected(rule.write_failure + held.error().text);
  return edit_document_locked(path, rule, change);
}

template <typename Doc>
boost::asio::awaitable<std::expected<void, std::string>> edit_document_awaited(std::string path, DocumentRule<Doc> rule,
                                                                               DocumentChange<Doc> change) {
  auto lock = co_await AsyncDocumentLock::take(path);
  if (auto held = lock.held(); !held) co_return std::unexpected(rule.write_failure + held.error().text);
  auto here = lock.here();
  co_return edit_document_locked(path, rule, change);
}

}  // namespace tarnwick::platform
