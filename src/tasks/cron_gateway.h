#pragma once
// The route of a task change. While the gateway runs, OpenClaw holds the jobs
// in memory and writes jobs.json back whole on its own changes, so a direct
// edit would be overwritten: the change goes through the gateway's cron
// methods on our own connection (milliseconds), and through the OpenClaw
// command line only when the connection cannot take it (the gateway refused
// us, or lacks the method); with nothing listening it is the file's. The
// choice is made per call and its reason logged. Both routes are awaited: a
// change holds no worker while it waits.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::tasks {

// One change as the gateway's cron method takes it (`method` with `params`),
// and the command line that makes the same change (`cli`, printing what the
// method answers). A change is built by a plain function and handed to the
// coroutine whole: GCC 12 mishandles an initializer list or a temporary inside
// a coroutine's co_await, so none is written there.
struct CronChange {
  std::string method;
  Json params;
  std::vector<std::string> cli;
  // What the caller does when nothing listens on the gateway's port (said in
  // the log line of that route).
  std::string without_gateway = "the change goes into jobs.json";
};

// The gateway's answer to the change, or the error text of the route that
// ran. When the change names a job (`params.id`), an answered job must be that
// one. No answer at all (nothing) when nothing listens on the gateway's port:
// the change is then the file's. The connection's own failure decides the
// route, so no probe of the port comes first.
boost::asio::awaitable<std::expected<std::optional<Json>, std::string>> run_cron_change(CronChange change);

// Why a job the gateway answered is not the one the call named; nothing when it is.
std::optional<std::string> answered_job_fault(const Json& params, const Json& answer);

// Whether the gateway answers its health check on the gateway port (a few ms,
// at most 2 s). It blocks its thread: for threads outside the worker pool
// (tests, tools); a command's route is decided by its gateway call itself.
bool gateway_answers();

// Whether a run id the gateway answered may name a run: letters, digits and
// "-_:." only, no "..", at most 200 characters (OpenClaw's are
// "manual:<job id>:<time>:<n>").
bool safe_run_id(std::string_view id);

// What `cron.run` answered (through either route): the run record for the
// page (status "running" for a queued run, "success" for one that ran), or an
// error text for a run that did not happen. Its id is the gateway's run id,
// else "run_" and `now_ms`; `now` (a time text) is its start.
std::expected<Json, std::string> trigger_answer(const Json& answer, const std::string& task_id, std::int64_t now_ms,
                                                const std::string& now);

}  // namespace tarnwick::tasks
