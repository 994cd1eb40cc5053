#pragma once
namespace tarnwick {
// Steps 1 and 2 of start-up: the logger from the environment and the first line.
void start_logging();
}  // namespace tarnwick
