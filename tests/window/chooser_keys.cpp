/*
 * Finds the program's X display in its environment and polls its top-level windows for a viewable
 * one wider than 200 pixels not named "Tarnwick", taking the last match, which is the topmost in
 * XQueryTree's bottom-to-top order. It then focuses that window and sends XTest key presses: the
 * ctrl shortcut, each character of the text, then Return. Each press is flushed with XSync and
 * followed by a short pause so the dialog handles the keys in order.
 */
#include "window/chooser_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace tarnwick::testing {

namespace {

using namespace std::chrono_literals;

// The program's display, from its environment.
std::string display_of(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/environ", pid), std::ios::binary);
  const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at < env.size();) {
    // Entries are NUL-separated "KEY=value" strings; an entry without a trailing NUL gives npos
    // here, which the step at the loop's end turns into the end of the string.
    const std::size_t end = env.find('\0', at);
    const std::string kv = env.substr(at, end - at);
    if (kv.starts_with("DISPLAY=")) {
      // Eight is the length of "DISPLAY=".
      return kv.substr(8);
    }
    at = end == std::string::npos ? env.size() : end + 1;
  }
  return {};
}

}  // namespace

bool type_into_chooser(pid_t program, char select, const std::string& text) {
  Display* d = XOpenDisplay(display_of(program).c_str());
  if (d == nullptr) {
    return false;
  }
  Window chooser = 0;
  for (int attempt = 0; attempt < 100 && chooser == 0; ++attempt) {
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 200) {
        XFetchName(d, children[i], &name);
        // Unnamed windows count as the chooser too.
        if (name == nullptr || std::string(name) != "Tarnwick") {
          chooser = children[i];
        }
        if (name != nullptr) XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    if (chooser == 0) std::this_thread::sleep_for(100ms);
  }
  if (chooser == 0) {
    XCloseDisplay(d);
    return false;
  }
  std::this_thread::sleep_for(500ms);  // the dialog draws and takes its focus
  XSetInputFocus(d, chooser, RevertToParent, CurrentTime);
  auto key = [&](KeySym sym, bool shift, bool ctrl) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode ctrl_code = XKeysymToKeycode(d, XK_Control_L);
    // Modifiers go down before the key and come up after it, in reverse order.
    if (ctrl) XTestFakeKeyEvent(d, ctrl_code, True, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, False, 0);
    if (ctrl) XTestFakeKeyEvent(d, ctrl_code, False, 0);
    XSync(d, False);
    std::this_thread::sleep_for(15ms);
  };
  // Latin-1 keysyms equal their character codes, so 'l' is XK_l.
  key(static_cast<KeySym>(select), false, true);
  std::this_thread::sleep_for(300ms);
  for (char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    // Shift is held when the key's unshifted keysym differs: 'A' shares its keycode with 'a',
    // whose level-0 keysym is XK_a, so shift is pressed.
    key(sym, XkbKeycodeToKeysym(d, code, 0, 0) != sym, false);
  }
  std::this_thread::sleep_for(300ms);
  key(XK_Return, false, false);
  XCloseDisplay(d);
  return true;
}

}  // namespace tarnwick::testing
