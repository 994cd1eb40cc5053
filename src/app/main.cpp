// The program's entry: logging, the command table, then the window's event loop.
#include <cstdio>

#include "app/startup.h"
#include "dispatch/command_table.h"

#ifdef TARNWICK_HAVE_WINDOW
#include "webview/app.h"
#endif

int main(int argc, char** argv) {
  tarnwick::start_logging();
  tarnwick::CommandTable table;
  tarnwick::register_all_commands(table);
#ifdef TARNWICK_HAVE_WINDOW
  return tarnwick::webview::run_app(argc, argv, std::move(table));
#else
  static_cast<void>(argc);
  static_cast<void>(argv);
  std::fprintf(stderr, "tarnwick: this build has no window\n");
  return 1;
#endif
}
