#pragma once
// OpenClaw's configuration document, openclaw.json: reading with a nesting cap,
// the pretty writer, JSON Pointer reads, key-path edits and the edit lock.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async_document_lock.h"
#include "platform/document_edit.h"
#include "platform/file_system.h"
#include "util/awaitable.h"
#include "util/json_read.h"

namespace tarnwick::config {

// Objects keep their members sorted by key (byte order), as every write lists them.
using Document = nlohmann::json;

// Deeper nesting is refused on reading, so that no hostile file or import can
// exhaust the stack of the recursive steps (writing, masking, converting).
constexpr std::size_t k_max_depth = k_json_max_depth;

// Parses one JSON value surrounded by white space only. A byte-order mark, more
// than one value and nesting beyond `k_max_depth` are errors; the error names
// the line and column. Of two members with the same key the later one wins.
std::expected<Document, std::string> parse_document(std::string_view text);

// The nesting depth of a value (a scalar has depth 0), without recursion, for
// documents and for command arguments alike.
template <typename J>
std::size_t nesting_depth(const J& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const J*, std::size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    const auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *v) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// The document's file form: two-space indentation, "key": value, no newline
// after the root, non-ASCII characters as they are.
std::expected<std::string, std::string> serialize_document(const Document& doc);

// The rule of the document's edits (platform/document_edit.h): a missing file
// reads as an empty object; errors "读取配置文件失败: {}", "解析配置文件失败: {}";
// written by `serialize_document` ("序列化配置失败: {}") by the secret-file
// rule (it holds API keys); lock and write failures "写入配置文件失败: {}".
const platform::DocumentRule<Document>& openclaw_config_rule();

// The document at config_file_path(), read by that rule.
std::expected<Document, std::string> load_openclaw_config();
// Replaces the file whole. Errors: "序列化配置失败: {}", "写入配置文件失败: {}".
std::expected<void, std::string> save_openclaw_config(const Document& doc);

// Serialises every change of openclaw.json, inside the process and across
// Tarnwick processes; `save_openclaw_config` and `edit_openclaw_config` take it
// themselves, a caller holds it over a read and the write that depends on it.
// The awaited form is held across awaits (a validator's run) without a thread;
// code that locks for itself runs under its `here()`.
platform::DocumentLock lock_openclaw_config();
boost::asio::awaitable<platform::AsyncDocumentLock> lock_openclaw_config_awaited();

// Loads the document under the lock, hands it to `edit` and saves it when the
// edit succeeds, the lock held from the read to the rename. A failed load or
// edit writes nothing and answers its text.
using DocumentEdit = std::function<std::expected<void, std::string>(Document&)>;
std::expected<void, std::string> edit_openclaw_config(const DocumentEdit& edit);

// The two halves of an edit, for a caller that holds the lock in between:
// the file text that `edit` makes of the current document (errors as
// `edit_openclaw_config` answers them), and the write of such a text.
std::expected<std::string, std::string> edited_openclaw_text(const DocumentEdit& edit);
std::expected<void, std::string> write_openclaw_text(const std::string& text);

// Keeps a former version of the file at `path` beside it as
// "<path>.20261216-083012.bak" (the local time), under a name where nothing is
// yet ("<path>.20261216-083012-2.bak" for a second one within the second):
// `put` places it at the name it is given and fails with EEXIST where
// something is. Answers the name.
std::expected<std::string, std::string> keep_dated_backup(
    const std::string& path, const std::function<std::expected<void, platform::SysError>(const std::string&)>& put);

// RFC 6901 read: nothing when a key is missing, an index is not a decimal number
// or out of range, a step meets a scalar, or the text does not start with "/".
const Document* pointer_get(const Document& doc, std::string_view pointer);
Document* pointer_get(Document& doc, std::string_view pointer);

// Key-path edits. Walking the keys from the root, a null becomes an empty
// object and a missing key is added; a value on the way that is neither an
// object nor null fails the edit, which then has changed nothing.
using KeyPath = std::vector<std::string_view>;
std::expected<Document*, std::string> member_at(Document& doc, const KeyPath& keys);
std::expected<void, std::string> set_key_path(Document& doc, const KeyPath& keys, Document value);
// The object at `keys`, created when missing or null.
std::expected<Document*, std::string> object_at(Document& doc, const KeyPath& keys);

// A copy for log lines, pretty-printed like the file, with every secret shown
// as "***": the values under members whose names name a secret
// (`names_secret`; an object by `names_secret_section`), every value under `headers` and under the root's `env`, and
// the secrets inside other strings (`mask_secrets_in`).
std::string masked_dump(const Document& doc);

// "object", "array", "string", ... for messages.
std::string_view type_name(const Document& value);

}  // namespace tarnwick::config
