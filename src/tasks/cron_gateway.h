#pragma once
// A change while the gateway runs goes through its cron methods on our own
// connection (milliseconds), and through the OpenClaw command line only when
// the connection cannot take it (the gateway refused us, or lacks the method):
// the choice is made per call and its reason logged.
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "dispatch/json.h"

namespace tarnwick::tasks {

// The gateway's answer to `method` with `params` (what the command line's
// `cli_args` would print), or the error text of the route that ran.
std::expected<Json, std::string> run_cron_change(const boost::asio::any_io_executor& executor, const std::string& method,
                                                 const Json& params, const std::vector<std::string>& cli_args);

}  // namespace tarnwick::tasks
