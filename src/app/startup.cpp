#include "app/startup.h"

#include "app/log.h"

namespace tarnwick {

void start_logging() {
  log::init_from_env();
  constexpr log::Logger k_log("tarnwick");
  k_log.info("🦞 Tarnwick 启动");
}

}  // namespace tarnwick
