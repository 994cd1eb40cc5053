/*
 * Reads a file front to back in fixed-size pieces and splits it into lines without holding the
 * whole text. `FilePieces` advances an offset by each read's length and keeps only the latest
 * piece. `for_each_line` joins a line cut across pieces in a carry string before handing it out.
 * `open_for_pieces` hands a file above the read limit to a whole read, so the refusal keeps its
 * usual wording.
 */
#include "platform/file_lines.h"

namespace tarnwick::platform {

std::string_view FilePieces::next() {
  // After a failed read every call returns empty, so the caller's loop ends.
  if (m_error) return {};
  auto piece = m_file.read_at(m_offset, m_piece);
  if (!piece) {
    m_error = piece.error().text;
    return {};
  }
  m_buffer = std::move(*piece);
  // The offset moves by what came back; an empty read at the end of the file ends the pieces.
  m_offset += m_buffer.size();
  return m_buffer;
}

std::expected<std::unique_ptr<platform::ReadableFile>, platform::SysError> open_for_pieces(const std::string& path) {
  auto& files = platform::real_file_system();
  auto opened = files.open_readable(path);
  if (!opened || (*opened)->size() <= platform::k_max_read_size) return opened;
  // The whole read gives the refusal in its own words (it reads nothing).
  if (auto whole = files.read(path); !whole) return std::unexpected(whole.error());
  // Reached only when the whole read succeeded, so the file is no longer above the limit.
  return files.open_readable(path);  // it shrank meanwhile
}

std::expected<void, std::string> for_each_line(platform::ReadableFile& file,
                                               const std::function<void(std::string_view)>& line, std::size_t piece) {
  // A CR goes only where a line feed follows it.
  const auto hand_out = [&](std::string_view text, bool ended) {
    // The CR goes only on a line that ended with a line feed: a last "a\r" without one stays
    // "a\r".
    if (ended && text.ends_with('\r')) text.remove_suffix(1);
    line(text);
  };
  FilePieces pieces(file, piece);
  std::string carry;
  for (std::string_view rest = pieces.next(); !rest.empty(); rest = pieces.next()) {
    for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
      // A line lying wholly in this piece is handed out as a view, with no copy.
      if (carry.empty()) {
        hand_out(rest.substr(0, nl), true);
      } else {
        carry.append(rest.substr(0, nl));
        hand_out(carry, true);
        carry.clear();
      }
      rest.remove_prefix(nl + 1);
    }
    carry.append(rest);
  }
  // The last line without a line feed; an empty carry means the text ended with one or was empty,
  // so "one\n" gives one line, not two.
  if (!carry.empty()) hand_out(carry, false);
  // The lines read before the failure have already been handed out.
  if (pieces.error()) return std::unexpected(*pieces.error());
  return {};
}

}  // namespace tarnwick::platform
