#pragma once
// The OpenClaw command line's route of a task change: a start of `openclaw`
// whose cron command (or gateway call) prints the job, or its answer, as JSON.
// Which route a change takes is decided in `tasks/cron_gateway.h`.
#include <expected>
#include <string>
#include <vector>

#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::tasks {

// The JSON object of a command's output (OpenClaw prints the job, or its
// answer, as indented JSON, possibly after other lines).
std::expected<Json, std::string> json_in_output(const std::string& output);

// Runs `openclaw <args>` and reads the JSON object it prints, holding no
// worker while it runs; a command whose connection the gateway closed before
// it was sent runs again, up to three more times. Failures are "OpenClaw cron
// command failed: " and the command's output.
boost::asio::awaitable<std::expected<Json, std::string>> run_cron_command_awaited(std::vector<std::string> args);

}  // namespace tarnwick::tasks
