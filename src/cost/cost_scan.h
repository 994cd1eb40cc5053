#pragma once
// The token usage that the agent recorded in its transcripts, read once per
// file version: each transcript is streamed line by line (memory follows the
// longest line, not the file) into a compact list of its usage entries, which
// is kept while the file's size and modification time stay the same.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::cost {

// An entry without a `timestamp` that parses.
constexpr std::int64_t k_untimed = std::numeric_limits<std::int64_t>::min();

// One message's `usage`.
struct UsageEntry {
  std::int64_t at_ms = k_untimed;
  std::uint32_t pair = 0;  // index into TranscriptUsage::pairs
  bool has_total = false;  // the agent priced it itself (`usage.cost.total`)
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
  double total = 0;
};

// A record's `timestamp`, kept only while no later record is at least as late:
// the last record at or after any start is then the last mark at or after it.
struct TimeMark {
  std::int64_t at_ms = 0;
  std::string text;  // as stored
};

// One transcript's usage. The session is named by its header line
// `{"type":"session","id":...}`, else by the file name.
struct TranscriptUsage {
  std::string session_id;
  std::vector<std::pair<std::string, std::string>> pairs;  // (provider, model)
  std::vector<UsageEntry> entries;                         // in file order
  std::vector<TimeMark> marks;                             // earliest position first, latest time first

  // The `timestamp` text of the last record dated at or after `start_ms`.
  std::string last_time_from(std::int64_t start_ms) const;
};

// The session a file of the sessions folder holds, when its usage counts: a
// transcript "<id>.jsonl", or one the agent archived on a reset or a deletion,
// "<id>.jsonl.reset.<time>" / "<id>.jsonl.deleted.<time>" (its tokens were spent
// all the same). Nothing for the index, locks, backups and anything else.
std::optional<std::string> counted_transcript_id(std::string_view file_name);

struct ScannedFolder {
  bool exists = false;
  std::vector<std::shared_ptr<const TranscriptUsage>> files;  // in name order
  std::size_t read = 0;                                       // files read this time
  std::size_t reused = 0;                                     // files answered from the kept sums
};

// Every counted transcript of `folder`, read where it changed since the last
// call and reused where it did not. A file that cannot be read is left out.
ScannedFolder scan_sessions_folder(const std::string& folder);

// Drops what the scans keep (benchmarks measure a first call with it).
void forget_scanned_transcripts();

}  // namespace tarnwick::cost
