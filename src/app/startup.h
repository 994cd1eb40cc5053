#pragma once
namespace tarnwick::app {
// The start of logging: the logger from TARNWICK_LOG and TARNWICK_LOG_STYLE,
// then the program's first line.
void start_logging();
}  // namespace tarnwick::app
