#pragma once
// Typing into a native file chooser of the program under test, as a user does
// (its own header: the X11 names clash with the test framework's).
#include <sys/types.h>

#include <string>

namespace tarnwick::testing {

// Types into the newest top-level window other than the main one (the file
// chooser) through the XTest extension: `select` is the ctrl shortcut that
// comes first (ctrl+a over a save dialog's name, ctrl+l for an open dialog's
// location), then the text and Return. False when no such window appeared.
bool type_into_chooser(pid_t program, char select, const std::string& text);

}  // namespace tarnwick::testing
