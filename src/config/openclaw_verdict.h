#pragma once
// OpenClaw's own verdict on a configuration document (`openclaw config
// validate --json` on a file), and the edit of openclaw.json that replaces the
// file only with a document that verdict accepts.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "config/document.h"
#include "shell/awaited_runners.h"
#include "util/awaitable.h"

namespace tarnwick::config {

// Reads the validator's output: nothing when it says the document is valid,
// else its issues one a line ("gateway.port: Invalid input: ..."), or the
// output itself when it is not the validator's answer.
std::expected<void, std::string> verdict_from_output(std::string_view output);

// The validator run on the file at `path` (any path: an import's source, a
// candidate beside the document), awaited, for at most `limit` (after which
// its process group is ended). Refusals: "配置校验未通过:\n{}" with the issues;
// a validator that cannot run: "配置校验失败: {}"; one that did not end in time:
// "配置校验失败: OpenClaw 的配置校验 {n} 秒内没有结束，已停止；配置未修改".
boost::asio::awaitable<std::expected<void, std::string>> validate_config_file(
    std::string path, std::chrono::milliseconds limit = shell::child_timeout::validation);

// The validator run on a candidate file text, written owner-only beside
// openclaw.json for the run (so that relative includes resolve alike) under
// the name of the file writers' temporaries (`FileSystem::write_temporary`),
// and removed afterwards.
boost::asio::awaitable<std::expected<void, std::string>> validate_config_text(
    std::string text, std::chrono::milliseconds limit = shell::child_timeout::validation);

// `edit_openclaw_config` whose result must pass the validator first: one
// lock from the read to the rename, held across the validator's run without
// holding a thread; a refused document writes nothing.
boost::asio::awaitable<std::expected<void, std::string>> edit_openclaw_config_validated(
    DocumentEdit edit, std::chrono::milliseconds limit = shell::child_timeout::validation);

}  // namespace tarnwick::config
