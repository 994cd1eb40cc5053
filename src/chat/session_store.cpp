#include "chat/session_store.h"

#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

#include "chat/clean_text.h"
#include "chat/session_index.h"
#include "config/document.h"
#include "home/paths.h"
#include "platform/file_lines.h"
#include "platform/file_system.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/json_read_fast.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::chat {

using home::openclaw_dir;

namespace {

constexpr log::Logger k_log("tarnwick::commands::chat");

using config::Document;

std::string file_name_of(std::string_view session_id) { return replace_all(session_id, ":", "_") + ".jsonl"; }

// A transcript that an index entry names may be removed only when it is one of
// the agent's own: a .jsonl file directly in the sessions folder.
bool is_own_transcript(const std::string& path) {
  const std::filesystem::path p(path);
  return p.extension() == ".jsonl" &&
         p.parent_path().lexically_normal() == std::filesystem::path(sessions_dir()).lexically_normal();
}

std::expected<void, std::string> write_index(const Document& doc) {
  TW_TRY(text, config::serialize_document(doc));
  if (auto r = platform::real_file_system().write_file_with_parents(session_index_path(), text, {}); !r)
    return std::unexpected(r.error().text);
  return {};
}

// The index and the transcripts are read with simdjson: they grow large, and
// only a few fields of each entry matter here.
namespace sj = simdjson::dom;

std::optional<std::string> sj_text(sj::element object, std::string_view key) {
  std::string_view v;
  if (!object.is_object() || object[key].get_string().get(v)) return std::nullopt;
  return std::string(v);
}

std::uint64_t sj_millis(sj::element object, std::string_view key) {
  std::uint64_t v = 0;
  if (!object.is_object() || object[key].get_uint64().get(v)) return 0;
  return v;
}

std::string sj_content(sj::element message) {
  if (!message.is_object()) return {};
  sj::element content;
  if (message["content"].get(content)) return {};
  std::string_view text;
  if (!content.get_string().get(text)) return std::string(text);
  sj::array parts;
  if (content.get_array().get(parts)) return {};
  std::string out;
  bool first = true;
  for (const auto part : parts) {
    if (auto t = sj_text(part, "text")) {
      if (!first) out += '\n';
      out += *t;
      first = false;
    }
  }
  return out;
}

}  // namespace

std::string sessions_dir() { return (std::filesystem::path(openclaw_dir()) / "agents" / "main" / "sessions").string(); }

std::string session_index_path() { return (std::filesystem::path(sessions_dir()) / "sessions.json").string(); }

std::optional<std::string> default_transcript_path(std::string_view session_id) {
  const std::string name = file_name_of(session_id);
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return std::nullopt;
  return (std::filesystem::path(sessions_dir()) / name).string();
}

std::optional<std::string> transcript_path(std::string_view session_id) {
  const std::string path = session_index_path();
  if (platform::real_file_system().exists(path)) {
    // Of the keys that name the session and give a file, in key order; a key
    // given twice counts by its last entry.
    std::map<std::string, std::string> files_by_key;
    auto read = read_session_index(path, [&](std::string key, IndexEntry entry) {
      if ((entry.session_id == session_id || key == session_id) && entry.session_file) {
        files_by_key.insert_or_assign(std::move(key), std::move(*entry.session_file));
      } else {
        files_by_key.erase(key);
      }
    });
    if (read && !files_by_key.empty()) return std::move(files_by_key.begin()->second);
  }
  return default_transcript_path(session_id);
}

namespace {

struct ListedSession {
  std::string key;  // emptied once the entries are in key order
  std::uint64_t updated_at;
  bool labelled;  // named by a non-empty label, not by the tail of its key
  bool has_id;
  bool dropped = false;  // replaced by a later entry of its key, or folded into its session's first
  Json session;
};

// An entry as the page reads it, its members held in no more room than they need.
ListedSession listed_session(std::string key, IndexEntry entry) {
  const auto colon = key.rfind(':');
  const bool labelled = entry.label && !entry.label->empty();
  std::string name = entry.label ? std::move(*entry.label) : colon == std::string::npos ? key : key.substr(colon + 1);
  Json session = Json::object();
  session.get_ref<Json::object_t&>().reserve(5);
  const bool has_id = entry.session_id.has_value();
  session["id"] = entry.session_id ? std::move(*entry.session_id) : "unknown";
  session["name"] = std::move(name);
  session["updated_at"] = entry.updated_at;
  // The gateway writes the model of a turn it ran as the model's own id beside
  // its provider: named together, as the page names its models.
  if (entry.model && entry.model_provider && !entry.model_provider->empty() && !entry.model->empty() &&
      entry.model->find('/') == std::string::npos) {
    entry.model = *entry.model_provider + "/" + *entry.model;
  }
  session["model"] = entry.model ? Json(std::move(*entry.model)) : Json(nullptr);
  session["kind"] = entry.kind ? Json(std::move(*entry.kind)) : Json(nullptr);
  return {std::move(key), entry.updated_at, labelled, has_id, false, std::move(session)};
}

// Another entry of a listed session: the newest time wins, a label beats a key
// (among labels the newest), and the newest entry's model and kind win where
// it has them.
void merge_listed_session(ListedSession& kept, ListedSession& other) {
  const bool newer = other.updated_at > kept.updated_at;
  if (other.labelled ? !kept.labelled || newer : !kept.labelled && newer) {
    kept.session["name"] = std::move(other.session["name"]);
    kept.labelled = other.labelled;
  }
  for (const char* key : {"model", "kind"}) {
    if (!other.session[key].is_null() && (newer || kept.session[key].is_null()))
      kept.session[key] = std::move(other.session[key]);
  }
  if (newer) {
    kept.updated_at = other.updated_at;
    kept.session["updated_at"] = other.updated_at;
  }
}

}  // namespace

std::expected<Json, std::string> list_sessions() {
  k_log.info("[聊天] 正在获取会话列表...");
  const std::string path = session_index_path();
  if (!platform::real_file_system().exists(path)) {
    k_log.warn("[聊天] 找不到 sessions.json 路径: {}", path);
    return Json::array();
  }
  // Each entry is made into what the page reads as it is read: the rest of
  // the index is never held.
  std::vector<ListedSession> items;
  auto read = read_session_index(path, [&](std::string key, IndexEntry entry) {
    entry.session_file.reset();
    items.push_back(listed_session(std::move(key), std::move(entry)));
  });
  if (!read) return std::unexpected(read.error());
  // In ascending key order; of a key given twice, the last.
  std::stable_sort(items.begin(), items.end(),
                   [](const ListedSession& a, const ListedSession& b) { return a.key < b.key; });
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i].key == items[i + 1].key) items[i].dropped = true;
  }
  std::erase_if(items, [](const ListedSession& item) { return item.dropped; });
  for (auto& item : items) std::string().swap(item.key);
  // OpenClaw files one session under several keys (a scheduled job's run under
  // the job's key and the run's): entries naming the same session id are one
  // conversation, listed once.
  {
    std::unordered_map<std::string_view, std::size_t> by_id;
    by_id.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].has_id) continue;
      const auto [known, fresh] = by_id.emplace(items[i].session["id"].get_ref<const std::string&>(), i);
      if (fresh) continue;
      merge_listed_session(items[known->second], items[i]);
      items[i].dropped = true;
    }
  }
  std::erase_if(items, [](const ListedSession& item) { return item.dropped; });
  std::stable_sort(items.begin(), items.end(),
                   [](const ListedSession& a, const ListedSession& b) { return a.updated_at > b.updated_at; });
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(items.size());
  for (auto& item : items) list.push_back(std::move(item.session));
  std::vector<ListedSession>().swap(items);
  k_log.info("[聊天] ✓ 找到 {} 个会话", list.size());
  return list;
}

std::expected<Json, std::string> session_history(const std::string& session_id) {
  k_log.info("[聊天] 正在获取历史记录: {}", session_id);
  const auto path = transcript_path(session_id);
  if (!path || !platform::real_file_system().exists(*path)) {
    const std::string shown =
        path ? *path : (std::filesystem::path(sessions_dir()) / file_name_of(session_id)).string();
    k_log.error("[聊天] 找不到会话文件: {}", shown);
    return std::unexpected("找不到会话文件: " + quoted_value(shown));
  }
  const auto failed = [](const std::string& reason) {
    k_log.error("[聊天] 读取会话文件失败: {}", reason);
    return std::unexpected("读取会话文件失败: " + reason);
  };
  auto file = platform::open_for_pieces(*path);
  if (!file) return failed(file.error().text);
  // Read line by line: only the messages are kept, never the file's text.
  Json messages = Json::array();
  sj::parser parser;
  auto read = platform::for_each_line(**file, [&](std::string_view line) {
    if (trim_unicode(line).empty()) return;
    sj::element record;
    std::string_view type;
    sj::element message;
    if (!read_json_fast(parser, line, record) || record["type"].get_string().get(type) || type != "message" ||
        record["message"].get(message)) {
      return;
    }
    std::string_view role_view;
    const std::string role =
        message.is_object() && !message["role"].get_string().get(role_view) ? std::string(role_view) : "user";
    // A reply is Markdown: its blank lines, fences and indentation stay.
    const CleanMode mode = role == "assistant" ? CleanMode::markdown : CleanMode::plain;
    std::string content = clean_message_text(sj_content(message), mode);
    // A failed turn (or one that ran out of time) holds no text: its error is
    // what the user is shown.
    bool failed = false;
    if (const auto stop = sj_text(message, "stopReason");
        role == "assistant" && trim_unicode(content).empty() && (stop == "error" || stop == "aborted")) {
      content = "错误: " + sj_text(message, "errorMessage").value_or("stopReason: " + *stop);
      failed = true;
    }
    messages.push_back({{"id", sj_text(record, "id").value_or("")},
                        {"role", role},
                        {"content", std::move(content)},
                        {"timestamp", sj_millis(message, "timestamp")}});
    // Marked, so the page draws it as it drew the failure when it happened.
    if (failed) messages.back()["failed"] = true;
  });
  if (!read) return failed(read.error());
  k_log.info("[聊天] ✓ 获取到 {} 条消息", messages.size());
  return Json{{"session_id", session_id}, {"messages", std::move(messages)}};
}

namespace {

// A transcript set aside while the index is settled: whatever happens to the
// index, the file is put back or removed with it.
struct SetAside {
  std::string path;
  std::string aside;
};

void put_back(const std::vector<SetAside>& moved) {
  auto& files = platform::real_file_system();
  for (const auto& m : moved) {
    if (auto r = files.rename(m.aside, m.path); !r)
      k_log.error("[聊天] 无法恢复会话文件 {}: {}", m.path, r.error().text);
  }
}

// The index as a document; a text that is not one names the file.
std::expected<Document, std::string> parse_session_index(std::string_view text) {
  auto doc = config::parse_document(text);
  if (!doc) return std::unexpected("sessions.json: " + doc.error());
  return doc;
}

}  // namespace

boost::asio::awaitable<std::expected<Json, std::string>> delete_session(std::string session_id,
                                                                        IndexLockLimits limits) {
  auto& files = platform::real_file_system();
  k_log.info("[聊天] 正在删除会话: {}", session_id);
  std::vector<std::string> transcripts;
  if (const auto path = default_transcript_path(session_id); path && files.exists(*path)) transcripts.push_back(*path);
  const std::string index_path = session_index_path();
  // With no index there is nothing to settle, and nothing is created.
  if (!files.exists(index_path)) {
    for (const auto& path : transcripts) {
      if (auto r = files.remove_file(path); !r) co_return std::unexpected("删除会话文件失败: " + r.error().text);
    }
    k_log.info("[聊天] ✓ 会话 {} 已删除", session_id);
    co_return Json(nullptr);
  }
  // The index is settled before any transcript goes, under its lock: a
  // deletion that is refused (the lock, the index unreadable, its write) has
  // changed nothing.
  TW_CO_TRY(lock, co_await lock_session_index(index_path, limits));
  auto text = files.read(index_path);
  if (!text) co_return std::unexpected(text.error().text);
  TW_CO_TRY(index, parse_session_index(*text));
  std::vector<std::string> removed_keys;
  std::vector<std::string> kept_files;  // named by the entries that stay: another session's
  if (index.is_object()) {
    for (const auto& [key, entry] : index.items()) {
      const bool ours = entry.is_object() && text_member(entry, "sessionId") == session_id;
      if (ours) removed_keys.push_back(key);
      const auto file = entry.is_object() ? text_member(entry, "sessionFile") : std::nullopt;
      if (!file) continue;
      if (!ours) {
        kept_files.push_back(*file);
      } else if (is_own_transcript(*file) && files.exists(*file)) {
        transcripts.push_back(*file);
      }
    }
  }
  std::erase_if(transcripts,
                [&](const std::string& path) { return std::ranges::find(kept_files, path) != kept_files.end(); });
  std::ranges::sort(transcripts);
  transcripts.erase(std::unique(transcripts.begin(), transcripts.end()), transcripts.end());
  for (const auto& key : removed_keys) index.erase(key);

  // Each transcript is renamed aside first (a step that is undone as easily),
  // then the index is written, and only then are the set-aside files removed.
  std::vector<SetAside> moved;
  for (const auto& path : transcripts) {
    const std::string aside = path + ".deleting";
    if (auto r = files.rename(path, aside); !r) {
      put_back(moved);
      co_return std::unexpected("删除会话文件失败: " + r.error().text);
    }
    moved.push_back({path, aside});
  }
  if (!removed_keys.empty()) {
    if (auto r = write_index(index); !r) {
      put_back(moved);
      co_return std::unexpected("更新 sessions.json 失败: " + r.error());
    }
  }
  for (const auto& m : moved) {
    if (auto r = files.remove_file(m.aside); !r) k_log.warn("[聊天] 删除会话文件失败: {}", r.error().text);
  }
  k_log.info("[聊天] ✓ 会话 {} 已删除", session_id);
  co_return Json(nullptr);
}

boost::asio::awaitable<std::expected<Registered, std::string>> register_session(std::string session_id,
                                                                                std::string model, std::int64_t now_ms,
                                                                                IndexLockLimits limits) {
  auto& files = platform::real_file_system();
  const auto transcript = default_transcript_path(session_id);
  if (!transcript) co_return Registered::skipped;
  const std::string path = session_index_path();
  TW_CO_TRY(lock, co_await lock_session_index(path, limits));
  // Neither the gateway nor `openclaw agent` makes an index for a session they
  // are given by id alone: without ours the chat would never be listed.
  auto index = std::optional<Document>(Document::object());
  if (files.exists(path)) {
    auto text = files.read(path);
    if (!text) co_return Registered::skipped;
    auto doc = parse_session_index(*text);
    if (!doc || !doc->is_object()) co_return Registered::skipped;
    index = std::move(*doc);
  }
  if (index->contains(session_id)) co_return Registered::known;
  (*index)[session_id] = {{"label", "新对话"},
                          {"model", model},
                          {"sessionFile", *transcript},
                          {"sessionId", session_id},
                          {"updatedAt", std::max<std::int64_t>(now_ms, 0)}};
  auto written = write_index(*index);
  k_log.info("[聊天] 已自动在 sessions.json 中注册新会话: {}", session_id);
  if (!written) co_return std::unexpected("更新 sessions.json 失败: " + written.error());
  co_return Registered::added;
}

std::optional<std::string> failed_turn_error(const std::string& transcript, std::uint64_t from_offset,
                                             bool aborted_too) {
  auto file = platform::real_file_system().open_readable(transcript);
  if (!file) return std::nullopt;
  const std::uint64_t size = (*file)->size();
  // A transcript that shrank was rewritten: read it all.
  const std::uint64_t start = from_offset <= size ? from_offset : 0;
  auto tail = (*file)->read_at(start, static_cast<std::size_t>(size - start));
  if (!tail) return std::nullopt;
  std::optional<std::string> error;
  for (const auto line : split_lines(*tail)) {
    const auto parsed = try_parse_json<Document>(line);
    if (!parsed) continue;
    const Document& record = *parsed;
    if (!record.is_object() || text_member(record, "type") != "message") continue;
    const Document* message = find_member(record, "message");
    if (message == nullptr || text_member(*message, "role") != "assistant") continue;
    const auto stop = text_member(*message, "stopReason");
    if (stop == "error" || (aborted_too && stop == "aborted")) {
      error = text_member(*message, "errorMessage").value_or("stopReason: " + *stop);
    } else {
      error.reset();
    }
  }
  return error;
}

}  // namespace tarnwick::chat
