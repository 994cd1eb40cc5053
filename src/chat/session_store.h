#pragma once
// The agent's sessions in <agent home>/agents/main/sessions: the index
// sessions.json (one entry per session; OpenClaw writes it too) and one .jsonl
// transcript per session. Every call reads the files afresh.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "chat/session_lock.h"
#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::chat {

std::string sessions_dir();
std::string session_index_path();

// <sessions folder>/<id with ":" as "_">.jsonl; nothing for an id that would
// then still hold a slash or a backslash.
std::optional<std::string> default_transcript_path(std::string_view session_id);

// The transcript of a session: the `sessionFile` of the first entry (in key
// order) that names the id by `sessionId` or by key, else the default path.
// Nothing when neither gives one.
std::optional<std::string> transcript_path(std::string_view session_id);

// The commands' bodies. Results as the page reads them:
// [{id, name, updated_at, model, kind}] newest first; {session_id, messages}.
std::expected<Json, std::string> list_sessions();
std::expected<Json, std::string> session_history(const std::string& session_id);
// Rewrites the index under OpenClaw's lock of it (session_lock.h), which is
// waited for without holding a worker.
boost::asio::awaitable<std::expected<Json, std::string>> delete_session(std::string session_id,
                                                                        IndexLockLimits limits = {});

// Adds the session to the index unless a key already names it, under
// OpenClaw's lock of the index, read afresh inside it: neither side's entry is
// lost. A missing index is created; one that cannot be read as a JSON object is
// left alone (`skipped`). `updatedAt` is `now_ms`, or 0 for a
// clock set before 1970. Fails in words when the lock cannot be had or the
// index cannot be written.
enum class Registered { added, known, skipped };
boost::asio::awaitable<std::expected<Registered, std::string>> register_session(std::string session_id,
                                                                                std::string model, std::int64_t now_ms,
                                                                                IndexLockLimits limits = {});

// When the last assistant entry that the transcript gained after `from_offset`
// records a failed turn (stopReason "error"; with `aborted_too` also "aborted",
// which a turn that ran out of time records), its error message.
std::optional<std::string> failed_turn_error(const std::string& transcript, std::uint64_t from_offset,
                                             bool aborted_too = false);

}  // namespace tarnwick::chat
