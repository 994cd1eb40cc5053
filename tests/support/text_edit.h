#pragma once
// The document edit (platform/document_edit.h) over a file's plain text, for
// the tests of the lock and the writer: `change` sees the text (none for a
// missing file) and answers the new one, or none to leave the file alone.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/document_edit.h"

namespace tarnwick::testing {

inline std::expected<void, std::string> edit_text(
    const std::string& path, const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change,
    const platform::ReplaceOptions& mode) {
  const platform::DocumentRule<std::optional<std::string>> rule{
      .read = [](const platform::ReadText& text) -> std::expected<std::optional<std::string>, std::string> {
        if (!text) return std::unexpected(text.error().text);
        return *text;
      },
      .write = [](const std::optional<std::string>& text) -> std::expected<std::string, std::string> { return *text; },
      .mode = mode,
      .write_failure = "",
  };
  return platform::edit_document<std::optional<std::string>>(
      path, rule, [&](std::optional<std::string>& doc) -> std::expected<bool, std::string> {
        auto next = change(doc);
        if (!next) return false;
        doc = std::move(next);
        return true;
      });
}

}  // namespace tarnwick::testing
