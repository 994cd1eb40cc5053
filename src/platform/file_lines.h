#pragma once
// A file read front to back in pieces of fixed size, so that a reader keeps
// only what it makes of the text, never the text itself.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tarnwick::platform {

constexpr std::size_t k_file_piece = 256 * 1024;

// The file's bytes in order, piece by piece, until its end (a file that grows
// meanwhile is read to where it ends then). Hands out one piece at a time;
// the view lasts until the next call.
class FilePieces {
 public:
  explicit FilePieces(platform::ReadableFile& file, std::size_t piece = k_file_piece) : m_file(file), m_piece(piece) {}
  // The next piece; empty at the end or after a failed read.
  std::string_view next();
  std::uint64_t bytes_read() const { return m_offset; }
  // The failed read's text, when one ended the file early.
  const std::optional<std::string>& error() const { return m_error; }

 private:
  platform::ReadableFile& m_file;
  std::size_t m_piece;
  std::uint64_t m_offset = 0;
  std::string m_buffer;
  std::optional<std::string> m_error;
};

// Opens a file to be read in pieces, refused where `FileSystem::read` would
// refuse to read it whole (a file above k_max_read_size among them).
std::expected<std::unique_ptr<platform::ReadableFile>, platform::SysError> open_for_pieces(const std::string& path);

// Calls `line` for each line of the file (split as `split_lines` splits: at
// line feeds, a CR before one dropped, a last line without one counted), a
// line cut between two pieces handed out whole. A read that fails ends the
// lines there, its error returned.
std::expected<void, std::string> for_each_line(platform::ReadableFile& file,
                                               const std::function<void(std::string_view)>& line,
                                               std::size_t piece = k_file_piece);

}  // namespace tarnwick::platform
