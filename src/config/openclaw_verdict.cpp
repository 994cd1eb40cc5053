#include "config/openclaw_verdict.h"

#include <fmt/format.h>

#include "home/paths.h"
#include "platform/file_system.h"
#include "shell/awaited_runners.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"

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

boost::asio::awaitable<std::expected<void, std::string>> validate_config_file(std::string path,
                                                                              std::chrono::milliseconds limit) {
  k_log.info("[配置校验] 校验 {}", path);
  // The validator exits 1 for an invalid document: its answer is then in the error text.
  // Built step by step: g++ 12 miscompiles string literals in a braced list within a coroutine.
  std::vector<std::string> args;
  for (const char* word : {"config", "validate", "--json"}) args.emplace_back(word);
  std::vector<platform::EnvChange> env(1);
  env[0].name = "OPENCLAW_CONFIG_PATH";
  env[0].value = path;
  auto r = co_await shell::openclaw_awaited(std::move(args), limit, std::move(env));
  std::expected<void, std::string> verdict;
  if (!r && r.error() == shell::timed_out_text("执行 openclaw", limit)) {
    verdict = std::unexpected(fmt::format("配置校验失败: OpenClaw 的配置校验 {} 秒内没有结束，已停止；配置未修改",
                                          std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
  } else {
    verdict = verdict_from_output(r ? *r : r.error());
  }
  if (!verdict) k_log.warn("[配置校验] ✗ {}", verdict.error());
  co_return verdict;
}

boost::asio::awaitable<std::expected<void, std::string>> validate_config_text(std::string text,
                                                                              std::chrono::milliseconds limit) {
  auto& files = platform::real_file_system();
  // Beside the document, so that its includes resolve as the document's own;
  // under the writers' temporary name, so that a run killed before the removal
  // leaves no copy of the keys that a later write does not sweep away.
  auto candidate = files.write_temporary(home::config_file_path(), text);
  if (!candidate) co_return std::unexpected("配置校验失败: " + candidate.error().text);
  co_return co_await validate_config_file(candidate->path(), limit);  // the copy goes with `candidate`
}

boost::asio::awaitable<std::expected<void, std::string>> edit_openclaw_config_validated(
    DocumentEdit edit, std::chrono::milliseconds limit) {
  auto lock = co_await lock_openclaw_config_awaited();
  if (auto held = lock.held(); !held) co_return std::unexpected("写入配置文件失败: " + held.error().text);
  std::expected<std::string, std::string> text;
  {
    auto here = lock.here();
    text = edited_openclaw_text(edit);
  }
  if (!text) co_return std::unexpected(text.error());
  if (auto verdict = co_await validate_config_text(*text, limit); !verdict) co_return verdict;
  auto here = lock.here();
  co_return write_openclaw_text(*text);
}

}  // namespace tarnwick::config
