#pragma once
// The interface files carried inside the executable, each a bare Brotli stream,
// and the rules by which a request path finds one.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::webview {

struct EmbeddedFile {
  std::string_view key;                 // the request path, beginning with "/"
  std::span<const unsigned char> data;  // Brotli (RFC 7932), no container
  std::size_t plain_size = 0;
};

// The table compiled into this program (generated from the interface build).
std::span<const EmbeddedFile> embedded_files();

// The table key for the path of a requested address: percent-escapes decoded,
// the path cut into components, the key rebuilt ("" and "/" give "/index.html"; "." and empty components are dropped,
// "\" also separates components, percent-escapes are decoded).
std::string request_key(std::string_view uri_path);

// The file that answers a request: the one under the key, else under the key +
// ".html", else the key + "/index.html", else the page shell (index.html).
// Nothing only when the table has no shell either.
const EmbeddedFile* find_file(std::span<const EmbeddedFile> table, std::string_view uri_path);

// By the extension of the path.
std::string_view content_type_for(std::string_view path);

std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

}  // namespace tarnwick::webview
