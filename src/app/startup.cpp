/*
 * Sets up the logger from two environment variables before anything logs, then writes the start-up
 * line under the "tarnwick" target.
 */
#include "app/startup.h"

#include "platform/environment.h"
#include "util/log.h"

namespace tarnwick::app {

void start_logging() {
  log::init(platform::get_env("TARNWICK_LOG"), platform::get_env("TARNWICK_LOG_STYLE"));
  constexpr log::Logger k_log("tarnwick");
  k_log.info("🦞 Tarnwick 启动");
}

}  // namespace tarnwick::app
