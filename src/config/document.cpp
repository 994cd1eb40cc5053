/*
 * Reads, writes, locks and edits openclaw.json. Reading and writing go through the one static rule
 * from openclaw_config_rule: a missing file reads as an empty object, and text is always produced
 * by serialize_document. save_openclaw_config serialises first and then takes the file lock
 * itself. edit_openclaw_config leaves locking to platform::edit_document, and write_openclaw_text
 * expects its caller to hold the lock over the read made by edited_openclaw_text. Every write path
 * first creates the private agent home. Pointer reads, key-path edits and masked dumps work on
 * documents in memory.
 */
#include "config/document.h"

#include <fmt/format.h>

#include <cerrno>
#include <utility>

#include "home/paths.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/json_read.h"
#include "util/secrets.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {

using home::config_file_path;
using home::openclaw_dir;

namespace {

std::string reader_text(const std::exception& e) { return without_library_tag(e.what()); }

// Joins the first `count` keys with dots: keys {"a","b","c"} with count 2 give "a.b".
std::string key_path_text(const KeyPath& keys, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += '.';
    out += keys[i];
  }
  return out;
}

// `depth` is the number of keys already walked, so depth 0 means the root itself is not an object.
std::string not_an_object_text(const KeyPath& keys, std::size_t depth, const Document& value) {
  if (depth == 0) return fmt::format("修改配置失败: 配置文档的根是 {}，不是对象", type_name(value));
  return fmt::format("修改配置失败: {} 是 {}，不是对象", key_path_text(keys, depth), type_name(value));
}

// Replaces every string and number with the mask, at any depth. Booleans and nulls stay as they
// are.
void mask_all(Document& v) {
  if (v.is_string() || v.is_number()) {
    v = std::string(k_masked);
  } else if (v.is_structured()) {
    for (auto& child : v) mask_all(child);
  }
}

// `root` confines the masking of `env` to the top level. A member holding an object is judged by
// names_secret_section and any other member by names_secret. Strings that are not masked whole
// still have secrets inside them masked by mask_secrets_in.
void mask_secrets(Document& v, bool root) {
  if (v.is_string()) {
    mask_secrets_in(v.get_ref<std::string&>());
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const bool secret = it.value().is_object() ? names_secret_section(it.key()) : names_secret(it.key());
      if (secret || it.key() == "headers" || (root && it.key() == "env")) {
        mask_all(it.value());
      } else {
        mask_secrets(it.value(), false);
      }
    }
  } else if (v.is_array()) {
    for (auto& child : v) mask_secrets(child, false);
  }
}

}  // namespace

std::string_view type_name(const Document& value) { return value.type_name(); }

std::expected<Document, std::string> parse_document(std::string_view text) {
  // A leading UTF-8 byte-order mark is refused with an error of its own, in the same "line,
  // column" form as parse errors.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(std::string("parse error at line 1, column 1: byte-order mark before the JSON value"));
  }
  return parse_json<Document>(text, k_max_depth);
}

std::expected<std::string, std::string> serialize_document(const Document& doc) {
  try {
    // Indent of 2, non-ASCII characters kept as they are. The strict handler throws on invalid
    // UTF-8 inside a string, and that is turned into the error text.
    return doc.dump(2, ' ', false, Document::error_handler_t::strict);
  } catch (const std::exception& e) {
    return std::unexpected(reader_text(e));
  }
}

namespace {

std::expected<Document, std::string> document_from_text(const std::string& text) {
  // Checking UTF-8 before parsing lets the error give the position of the first bad byte.
  if (const auto bad = first_invalid_utf8(text)) {
    return std::unexpected("读取配置文件失败: 文件不是有效的 UTF-8 文本 (" + text_position(text, *bad) + ")");
  }
  auto doc = parse_document(text);
  if (!doc) return std::unexpected("解析配置文件失败: " + doc.error());
  return doc;
}

std::expected<void, std::string> make_agent_home() {
  // The document holds API keys: the agent home and the file are the owner's only.
  if (auto dir = platform::real_file_system().make_private_dir(openclaw_dir()); !dir) {
    return std::unexpected("写入配置文件失败: " + dir.error().text);
  }
  return {};
}

}  // namespace

const platform::DocumentRule<Document>& openclaw_config_rule() {
  static const platform::DocumentRule<Document> k_rule{
      .read = [](const platform::ReadText& text) -> std::expected<Document, std::string> {
        // The outer expected carries a read failure. An empty inner value means there is no file,
        // which reads as an empty object.
        if (!text) return std::unexpected("读取配置文件失败: " + text.error().text);
        if (!*text) return Document::object();
        return document_from_text(**text);
      },
      .write = [](const Document& doc) -> std::expected<std::string, std::string> {
        auto text = serialize_document(doc);
        if (!text) return std::unexpected("序列化配置失败: " + text.error());
        return text;
      },
      .mode = platform::secret_file_options(),
      .write_failure = "写入配置文件失败: ",
  };
  return k_rule;
}

std::expected<Document, std::string> load_openclaw_config() {
  return openclaw_config_rule().read(platform::read_document_text(config_file_path()));
}

std::expected<void, std::string> save_openclaw_config(const Document& doc) {
  // Serialising before taking the lock means a document that cannot be written takes no lock, and
  // the lock is held only for the write.
  TW_TRY(text, openclaw_config_rule().write(doc));
  auto guard = lock_openclaw_config();
  if (auto held = guard.held(); !held) return std::unexpected("写入配置文件失败: " + held.error().text);
  return write_openclaw_text(text);
}

platform::DocumentLock lock_openclaw_config() { return platform::DocumentLock(config_file_path()); }

boost::asio::awaitable<platform::AsyncDocumentLock> lock_openclaw_config_awaited() {
  co_return co_await platform::AsyncDocumentLock::take(config_file_path());
}

namespace {

platform::DocumentChange<Document> as_change(const DocumentEdit& edit) {
  // The edit is captured by reference, so the change must not outlive it. A successful edit always
  // answers true.
  return [&edit](Document& doc) -> std::expected<bool, std::string> {
    if (auto r = edit(doc); !r) return std::unexpected(r.error());
    return true;
  };
}

}  // namespace

std::expected<std::string, std::string> edited_openclaw_text(const DocumentEdit& edit) {
  const auto& rule = openclaw_config_rule();
  // Reads without locking; the caller holds the lock until write_openclaw_text.
  TW_TRY(doc, rule.read(platform::read_document_text(config_file_path())));
  if (auto r = edit(doc); !r) return std::unexpected(r.error());
  return rule.write(doc);
}

std::expected<void, std::string> write_openclaw_text(const std::string& text) {
  // Creates the private agent home before every write, so a first write into an empty HOME
  // succeeds.
  if (auto home = make_agent_home(); !home) return home;
  if (auto r =
          platform::real_file_system().write_file_with_parents(config_file_path(), text, openclaw_config_rule().mode);
      !r) {
    return std::unexpected(openclaw_config_rule().write_failure + r.error().text);
  }
  return {};
}

std::expected<void, std::string> edit_openclaw_config(const DocumentEdit& edit) {
  // The agent home is made once, before the lock (whose file lives elsewhere).
  if (auto home = make_agent_home(); !home) return home;
  // platform::edit_document holds the lock from the read to the write; a failed read or edit
  // writes nothing.
  return platform::edit_document(config_file_path(), openclaw_config_rule(), as_change(edit));
}

std::expected<std::string, std::string> keep_dated_backup(
    const std::string& path, const std::function<std::expected<void, platform::SysError>(const std::string&)>& put) {
  const auto t = platform::local_time_now();
  // Appends the local time to the path as zero-padded year, month, day, hyphen, hour, minute and
  // second.
  const std::string stem =
      fmt::format("{}.{:04}{:02}{:02}-{:02}{:02}{:02}", path, t.year, t.month, t.day, t.hour, t.minute, t.second);
  // Tries "<stem>.bak", then "<stem>-2.bak" through "<stem>-100.bak". EEXIST moves on to the next
  // name, and any other error stops at once.
  for (int n = 1; n <= 100; ++n) {
    const std::string backup = n == 1 ? stem + ".bak" : fmt::format("{}-{}.bak", stem, n);
    auto placed = put(backup);
    if (placed) return backup;
    if (placed.error().code != EEXIST) return std::unexpected(placed.error().text);
  }
  return std::unexpected(std::string("every backup name of this second is taken"));
}

const Document* pointer_get(const Document& doc, std::string_view pointer) {
  // By RFC 6901 an empty pointer names the whole document.
  if (pointer.empty()) return &doc;
  if (pointer.front() != '/') return nullptr;
  const Document* cur = &doc;
  // Each token is unescaped: "~0" becomes "~" and "~1" becomes "/", so "/a~1b" reads the key
  // "a/b". Any other "~" makes the pointer name nothing.
  for (const auto raw : split(pointer.substr(1), '/')) {
    std::string step;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '~') {
        step += raw[i];
      } else if (i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        step += raw[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        return nullptr;
      }
    }
    if (cur->is_object()) {
      const auto it = cur->find(step);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else if (cur->is_array()) {
      // Only plain decimal indices are accepted, with no leading zero except "0" itself. The
      // 19-digit cap keeps stoull below its overflow, and "-" is refused.
      if (step.empty() || step.size() > 19 || (step.size() > 1 && step.front() == '0') ||
          step.find_first_not_of("0123456789") != std::string::npos) {
        return nullptr;
      }
      const auto index = std::stoull(step);
      if (index >= cur->size()) return nullptr;
      cur = &(*cur)[index];
    } else {
      return nullptr;
    }
  }
  return cur;
}

Document* pointer_get(Document& doc, std::string_view pointer) {
  return const_cast<Document*>(pointer_get(std::as_const(doc), pointer));
}

std::expected<Document*, std::string> member_at(Document& doc, const KeyPath& keys) {
  // Check the whole way first, so that a failing edit leaves no trace.
  const Document* probe = &doc;
  // The probe stops at a null or a missing key, since everything below it will be created. Any
  // other non-object on the way fails before anything is touched.
  for (std::size_t i = 0; i < keys.size() && probe != nullptr; ++i) {
    if (probe->is_null()) break;
    if (!probe->is_object()) return std::unexpected(not_an_object_text(keys, i, *probe));
    const auto it = probe->find(keys[i]);
    probe = it == probe->end() ? nullptr : &*it;
  }
  Document* cur = &doc;
  for (const auto key : keys) {
    // operator[] adds a missing key as null, and the next step turns that null into an object.
    // With no keys, the document itself is returned.
    if (cur->is_null()) *cur = Document::object();
    cur = &(*cur)[std::string(key)];
  }
  return cur;
}

std::expected<void, std::string> set_key_path(Document& doc, const KeyPath& keys, Document value) {
  TW_TRY(member, member_at(doc, keys));
  *member = std::move(value);
  return {};
}

std::expected<Document*, std::string> object_at(Document& doc, const KeyPath& keys) {
  auto member = member_at(doc, keys);
  if (!member) return member;
  // A null at the end, including a member just created, becomes an object. For keys {"a","b"} with
  // a.b holding 5, the error names "a.b" as a number.
  if ((*member)->is_null()) **member = Document::object();
  if (!(*member)->is_object()) return std::unexpected(not_an_object_text(keys, keys.size(), **member));
  return member;
}

std::string masked_dump(const Document& doc) {
  // Masks a copy, so the caller's document keeps its secrets.
  Document copy = doc;
  mask_secrets(copy, true);
  auto text = serialize_document(copy);
  // A document that cannot be serialised shows its error in angle brackets instead of failing the
  // log line.
  return text ? *text : "<" + text.error() + ">";
}

}  // namespace tarnwick::config
