#include "config/openclaw_verdict.h"

#include <fmt/format.h>

#include "platform/file_system.h"
#include "shell/paths.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/json_read.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

}  // namespace

std::expected<void, std::string> verdict_from_output(std::string_view output) {
  // The validator's answer among its output's other lines (a warning may come first).
  const auto answer = output_json_object<Document>(
      output, [](const Document& doc) { return doc.contains("valid") && doc["valid"].is_boolean(); });
  if (!answer) {
    const auto text = trim_ascii(output);
    return std::unexpected(fmt::format("配置校验失败: {}", text.empty() ? "OpenClaw 没有给出校验结果" : text));
  }
  if ((*answer)["valid"].get<bool>()) return {};
  std::vector<std::string> lines;
  if (const auto issues = answer->find("issues"); issues != answer->end() && issues->is_array()) {
    for (const auto& issue : *issues) {
      if (!issue.is_object()) continue;
      const std::string path = issue.value("path", "");
      const std::string message = issue.value("message", "");
      lines.push_back(path.empty() ? message : path + ": " + message);
    }
  }
  if (lines.empty()) lines.emplace_back("OpenClaw 认为此配置无效");
  return std::unexpected("配置校验未通过:\n" + join(lines, "\n"));
}

std::expected<void, std::string> validate_config_file(const std::string& path) {
  k_log.info("[配置校验] 校验 {}", path);
  // The validator exits 1 for an invalid document: its answer is then in the error text.
  auto r = shell::run_openclaw_with_env({"config", "validate", "--json"}, {{"OPENCLAW_CONFIG_PATH", path}});
  auto verdict = verdict_from_output(r ? *r : r.error());
  if (!verdict) k_log.warn("[配置校验] ✗ {}", verdict.error());
  return verdict;
}

std::expected<void, std::string> validate_config_text(const std::string& text) {
  auto& files = platform::real_file_system();
  // Beside the document, so that its includes resolve as the document's own;
  // under the writers' temporary name, so that a run killed before the removal
  // leaves no copy of the keys that a later write does not sweep away.
  auto candidate = files.write_temporary(shell::config_file_path(), text);
  if (!candidate) return std::unexpected("配置校验失败: " + candidate.error().text);
  auto verdict = validate_config_file(*candidate);
  (void)files.remove_file(*candidate);
  return verdict;
}

std::expected<void, std::string> edit_openclaw_config_validated(const DocumentEdit& edit) {
  return edit_openclaw_config(edit, [](const std::string& text) { return validate_config_text(text); });
}

}  // namespace tarnwick::config
