// The program's entry: logging, the command table, then the window's event loop.
#include "app/registration.h"
#include "app/startup.h"
#include "webview/app.h"

int main(int argc, char** argv) {
  tarnwick::start_logging();
  tarnwick::CommandTable table;
  tarnwick::register_all_commands(table);
  return tarnwick::webview::run_app(argc, argv, std::move(table));
}
