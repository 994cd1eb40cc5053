#pragma once
// The one way a JSON text from a file, a program or the page becomes a value.
// Nesting is capped before any parser sees the text, so that no hostile file
// can exhaust the stack of the recursive steps after it (copying, comparing,
// writing); every failure is told in words with its line and column.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

// Arrays and objects nested deeper than this are refused.
constexpr std::size_t k_json_max_depth = 256;

// "line 3, column 7" for a byte offset; lines are cut at line feeds and columns
// count characters.
std::string text_position(std::string_view text, std::size_t offset);

// What makes `text` unfit for a parser, in words: bytes that are not valid
// UTF-8, or nesting deeper than `max_depth`; nothing when it is fit.
std::optional<std::string> json_text_fault(std::string_view text, std::size_t max_depth = k_json_max_depth);

// Why `text` is not one JSON value, in words: the fault above, else the syntax
// error with its line and column; nothing when it parses.
std::optional<std::string> json_fault(std::string_view text, std::size_t max_depth = k_json_max_depth);

// An exception's text without the JSON library's "[json.exception.…] " tag,
// which tells a user nothing.
std::string without_library_tag(std::string_view what);

// What a failure of the JSON library's parser on `text` means, in words.
std::string parse_failure_text(std::string_view text, const nlohmann::json::exception& e);

// One JSON value surrounded by white space only; `J` is nlohmann::json (objects
// sorted by key) or nlohmann::ordered_json (members as written).
template <typename J = nlohmann::json>
std::expected<J, std::string> parse_json(std::string_view text, std::size_t max_depth = k_json_max_depth) {
  if (auto fault = json_text_fault(text, max_depth)) return std::unexpected(std::move(*fault));
  try {
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(parse_failure_text(text, e));
  }
}

// As `parse_json`, with the library's parser callback, which sees each event
// (a key, an object's start and end, ...) while the text is read.
template <typename J = nlohmann::json, typename Callback>
std::expected<J, std::string> parse_json_observed(std::string_view text, Callback callback,
                                                  std::size_t max_depth = k_json_max_depth) {
  if (auto fault = json_text_fault(text, max_depth)) return std::unexpected(std::move(*fault));
  try {
    return J::parse(text.begin(), text.end(), callback);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(parse_failure_text(text, e));
  }
}

// As `parse_json`, for the readers that skip what they cannot use (a line of a
// log, an answer of a program): nothing on any failure.
template <typename J = nlohmann::json>
std::optional<J> try_parse_json(std::string_view text, std::size_t max_depth = k_json_max_depth) {
  auto v = parse_json<J>(text, max_depth);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// The offset of the first "{" that opens a line of `text` (only ASCII white
// space before it there) among the lines that begin at or after `from`; npos
// when there is none.
std::size_t next_object_line(std::string_view text, std::size_t from);

// The offset just past the bracket that closes the one at `open`, brackets
// inside strings not counted; the size of `text` when it ends first.
std::size_t json_value_end(std::string_view text, std::size_t open);

// The JSON object that a program printed as its answer among other lines
// (warnings and log lines before it, a log line or an error text after it).
// Of the objects whose "{" opens a line, each read to its closing brace (what
// follows it is not read), the last that parses and that `accept` takes: a
// program prints its answer last. The objects inside one that parsed are not
// candidates of their own. Without one, the error is the parser's words for
// the first candidate that did not parse; it is empty when none failed so (no
// line opens an object, or each that does was refused).
template <typename J = nlohmann::json, typename Accept>
std::expected<J, std::string> output_json_object(std::string_view output, Accept accept) {
  std::optional<J> taken;
  std::string fault;
  std::size_t at = next_object_line(output, 0);
  while (at != std::string_view::npos) {
    const std::size_t end = json_value_end(output, at);
    auto v = parse_json<J>(output.substr(at, end - at));
    if (!v) {
      if (fault.empty()) fault = std::move(v.error());
      at = next_object_line(output, at + 1);
      continue;
    }
    if (accept(std::as_const(*v))) taken = std::move(*v);
    at = next_object_line(output, end);
  }
  if (!taken) return std::unexpected(std::move(fault));
  return std::move(*taken);
}

template <typename J = nlohmann::json>
std::expected<J, std::string> output_json_object(std::string_view output) {
  return output_json_object<J>(output, [](const J&) { return true; });
}

}  // namespace tarnwick
