#pragma once
// The route of a change while the gateway runs: OpenClaw loads jobs.json into
// memory and writes it back whole on its own changes, so a direct edit would be
// overwritten; its own cron commands change the job inside the gateway.
#include <utility>  // Asio 1.74's awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::tasks {

// Whether the gateway answers its health check on the gateway port (a few ms,
// at most 2 s). It blocks its thread: for threads outside the worker pool
// (tests, tools); a command's route is decided by its gateway call itself.
bool gateway_answers();

// The JSON object of a command's output (OpenClaw prints the job, or its
// answer, as indented JSON, possibly after other lines).
std::expected<Json, std::string> json_in_output(const std::string& output);

// Runs `openclaw <args>` and reads the JSON object it prints, holding no
// worker while it runs; a command whose connection the gateway closed before
// it was sent runs again, up to three more times. Failures are "OpenClaw cron
// command failed: " and the command's output.
boost::asio::awaitable<std::expected<Json, std::string>> run_cron_command_awaited(std::vector<std::string> args);

// Whether a run id the gateway answered may name a run: letters, digits and
// "-_:." only, no "..", at most 200 characters (OpenClaw's are
// "manual:<job id>:<time>:<n>").
bool safe_run_id(std::string_view id);

// What `openclaw cron run` answered: the run record for the page (status
// "running" for a queued run, "success" for one that ran), or an error text
// for a run that did not happen.
std::expected<Json, std::string> trigger_answer(const Json& answer, const std::string& task_id, const std::string& now);

}  // namespace tarnwick::tasks
