#pragma once
// The one answer to a command whose body failed by throwing, wherever it ran
// (the dispatcher's worker, a coroutine, a plugin):
//   命令 {command} 内部错误: {what}      (or without ": {what}" for a non-standard exception)
#include <exception>
#include <string>
#include <string_view>

namespace tarnwick::dispatch {

// `error` is a caught exception (never null).
std::string internal_error_text(std::string_view command, std::exception_ptr error);

}  // namespace tarnwick::dispatch
