/*
 * Turns request paths into keys of the compiled table of Brotli-compressed interface files, picks
 * a content type by extension, and decompresses an entry. request_key normalises the path.
 * find_file then tries a fixed list of candidate keys, each by a linear scan, and falls back to
 * the page shell. decompress accepts the result only when it is exactly the recorded plain size.
 */
#include "webview/context/embedded_files.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace tarnwick::webview {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the percent sign. A short or non-hex escape is copied
    // as it stands, so "/a%2" stays "/a%2".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Decoding happens before splitting, so an escaped slash ("%2F") also separates
        // components.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const EmbeddedFile* lookup(std::span<const EmbeddedFile> table, std::string_view key) {
  const auto it = std::find_if(table.begin(), table.end(), [key](const EmbeddedFile& f) { return f.key == key; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::string request_key(std::string_view uri_path) {
  // The query and fragment are cut before decoding, so an escaped question mark stays part of the
  // path.
  if (const auto q = uri_path.find_first_of("?#"); q != std::string_view::npos) {
    uri_path = uri_path.substr(0, q);
  }
  // Only one trailing slash is removed, so "/assets/" is looked up as "/assets".
  if (uri_path.ends_with('/')) {
    uri_path.remove_suffix(1);
  }
  std::string path = percent_decode(uri_path);
  if (path.empty()) {
    path = "index.html";
  }
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto sep = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, sep);
    // Empty components from "//" and "." components are dropped. Every other component, ".."
    // included, is kept as it stands.
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (sep == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(sep + 1);
  }
  std::string key;
  for (std::string_view p : parts) {
    key += '/';
    key += p;
  }
  // The key is still empty when every component was dropped, as with "/./", so that case also maps
  // to the shell.
  return key.empty() ? std::string("/index.html") : key;
}

const EmbeddedFile* find_file(std::span<const EmbeddedFile> table, std::string_view uri_path) {
  const std::string key = request_key(uri_path);
  // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html", and the first one present wins.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedFile* f = lookup(table, candidate)) {
      return f;
    }
  }
  return nullptr;
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Type k_types[] = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".mjs", "text/javascript"},   {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},      {".json", "application/json"}, {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},  {".txt", "text/plain"},     {".wasm", "application/wasm"},
  };
  // Only the last path component is matched against the suffixes, so "/html" gets no type and
  // falls to octet-stream.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const Type& t : k_types) {
    if (name.ends_with(t.ext)) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  // The buffer holds exactly the recorded size. A stream that decodes to more does not succeed,
  // and one that decodes to less fails the size check.
  std::string out(file.plain_size, '\0');
  std::size_t size = out.size();
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(file.data.size(), file.data.data(), &size, reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size) {
    return std::unexpected(
        fmt::format("embedded file {} does not decompress to its {} bytes", file.key, file.plain_size));
  }
  return out;
}

}  // namespace tarnwick::webview
