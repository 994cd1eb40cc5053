#pragma once
// The window's entry: builds the application context, opens the window "main"
// on the embedded page and runs the event loop until the window closes.
#include "dispatch/command_table.h"

namespace tarnwick::webview {

// Reads one argument of its own: "--automation" lets a WebDriver session drive
// the window (tests and benchmarks); without it nothing of that is active.
int run_app(int argc, char** argv, dispatch::CommandTable table);

}  // namespace tarnwick::webview
