#pragma once
// OpenClaw's scheduled jobs file, <agent home>/cron/jobs.json. The file belongs
// to OpenClaw: it is read and written as JSON data, with every member of every
// job kept in its place, so that nothing OpenClaw or the user stored is lost
// when Tarnwick changes one field. The accessors below read the few members
// Tarnwick shows or changes, in both spellings that exist (OpenClaw's `at` and
// `text`, and the older `time` and `event`).
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/document_edit.h"
#include "util/json.h"
#include "util/json_member.h"

namespace tarnwick::tasks {

std::string jobs_file_path();  // <agent home>/cron/jobs.json
std::string runs_dir_path();   // <agent home>/cron/runs

// {"version": …, "jobs": [ … ]} with each job as stored.
struct JobsFile {
  Json doc;
  Json& jobs() { return doc["jobs"]; }
  const Json& jobs() const { return doc.at("jobs"); }
};

// A new file: version 1, no jobs.
JobsFile empty_jobs_file();

// The text of the file as data. Blank text is an empty file; a UTF-8 byte-order
// mark is skipped (OpenClaw reads such a file too). The top level must be an
// object with an unsigned `version` and a `jobs` array whose elements are
// objects with a text `id`; anything else about a job (an unknown schedule or
// payload kind, members of any name) is kept as it is. Errors start with
// "Failed to parse jobs.json: " and end with where the fault was found
// (" at line L column C", or the reader's own position).
std::expected<JobsFile, std::string> parse_jobs_file(std::string_view text);

// Pretty-printed with two spaces, as OpenClaw writes it; no final line break.
std::string serialize_jobs_file(const JobsFile& file);

// The rule of its edits (platform/document_edit.h): read by `parse_jobs_file`
// (a missing file is an empty one, a read error its text), written by
// `serialize_jobs_file`, owner-only (0600) as OpenClaw keeps it, also where it
// was wider before.
const platform::DocumentRule<JobsFile>& jobs_file_rule();

// The file from disk: a missing file is an empty one.
std::expected<JobsFile, std::string> load_jobs_file();

// Writes the file whole through the atomic writer (temporary file and rename,
// mode 0600), creating its folder; the caller holds the file's lock.
std::expected<void, std::string> save_jobs_file(const JobsFile& file);

// Reads the file under its lock, lets `change` edit it, and, when `change`
// succeeds, saves it (`save_jobs_file`) before the lock is released.
std::expected<void, std::string> edit_jobs_file(
    const std::function<std::expected<void, std::string>(JobsFile&)>& change);

// The first job with this id, in file order.
Json* find_job(JobsFile& file, std::string_view id);
const Json* find_job(const JobsFile& file, std::string_view id);

// ---- Reading one job (members through util/json_member.h) ----

enum class ScheduleKind { cron, every, at, interval, unknown };
enum class PayloadKind { agent_turn, system_event, unknown };

ScheduleKind schedule_kind(const Json& job);
PayloadKind payload_kind(const Json& job);
// "agentTurn", "systemEvent", or the stored kind text ("" when none).
std::string payload_kind_name(const Json& job);
// The stored `kind` text of the schedule ("" when none).
std::string schedule_kind_name(const Json& job);

// The agent turn's `message`, or the system event's `text` (older files: `event`).
std::optional<std::string> payload_text(const Json& job);
// The one-shot time: `at` (older files: `time`).
std::optional<std::string> schedule_at(const Json& job);

}  // namespace tarnwick::tasks
