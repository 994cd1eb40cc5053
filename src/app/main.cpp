// The program's entry: logging, the command table, then the window's event loop.
#include "app/registration.h"
#include "app/startup.h"
#include "webview/app.h"

int main(int argc, char** argv) {
  tarnwick::app::start_logging();
  tarnwick::dispatch::CommandTable table;
  tarnwick::app::register_all_commands(table);
  return tarnwick::webview::run_app(argc, argv, std::move(table));
}
