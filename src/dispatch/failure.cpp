/*
 * Turns a caught exception into the fixed internal-error answer, adding the message only for
 * std::exception types.
 */
#include "dispatch/failure.h"

#include <fmt/format.h>

#include <stdexcept>

#include "util/json_read.h"

namespace tarnwick::dispatch {

std::string internal_error_text(std::string_view command, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return fmt::format("命令 {} 内部错误: {}", command, without_library_tag(e.what()));
  } catch (...) {
    return fmt::format("命令 {} 内部错误", command);
  }
}

}  // namespace tarnwick::dispatch
