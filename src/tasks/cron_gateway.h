#pragma once
// A change while the gateway runs goes through its cron methods on our own
// connection (milliseconds), and through the OpenClaw command line only when
// the connection cannot take it (the gateway refused us, or lacks the method):
// the choice is made per call and its reason logged. Both are awaited: a
// change holds no worker while it waits.
#include <utility>  // Asio 1.74's awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tarnwick::tasks {

// The gateway's answer to `method` with `params` (what the command line's
// `cli_args` would print), or the error text of the route that ran. When the
// call names a job (`params.id`), an answered job must be that one. No answer
// at all (nothing) when nothing listens on the gateway's port: the change is
// then the file's. The connection's own failure decides the route, so no
// probe of the port comes first.
boost::asio::awaitable<std::expected<std::optional<Json>, std::string>> run_cron_change(
    std::string method, Json params, std::vector<std::string> cli_args);

// Why a job the gateway answered is not the one the call named; nothing when it is.
std::optional<std::string> answered_job_fault(const Json& params, const Json& answer);

}  // namespace tarnwick::tasks
