#pragma once
// The sessions' index read front to back in pieces: of each entry only the
// members the readers use are kept, so a large index costs little more
// memory than what is made of it.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick::chat {

// What the readers take from one entry of the index. Of a member given twice
// in one entry, the first counts; one of another type counts as absent.
struct IndexEntry {
  bool object = false;  // anything else is an entry with no members
  std::optional<std::string> session_id, session_file, label, model, model_provider, kind;
  std::uint64_t updated_at = 0;  // 0 unless a non-negative integer
};

using IndexEntryFn = std::function<void(std::string key, IndexEntry entry)>;

// Hands out each member of the index at `path` in file order (an index that
// is not an object has none). A file that cannot be read fails with the
// reason; a text that is not one JSON value, or nests too deep, fails with
// "sessions.json: " and the fault with its line and column. Entries handed
// out before a failure are not taken back.
std::expected<void, std::string> read_session_index(const std::string& path, const IndexEntryFn& entry);

}  // namespace tarnwick::chat
