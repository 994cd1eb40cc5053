#pragma once
// The toolkit's file chooser for the page's dialog plugin: open (one file,
// several, or a folder) or save, with the request's filters and default path.
#include <gtk/gtk.h>

#include <functional>

#include "util/json.h"
#include "webview/host.h"

namespace tarnwick::webview {

// Shows the chooser modal over `window`. `done` is answered exactly once: the
// chosen path (a list when several may be chosen), or null when the dialog is
// cancelled or goes without an answer (the window closed under it).
void show_file_dialog(GtkWidget* window, FileDialogRequest request, std::function<void(Json)> done);

}  // namespace tarnwick::webview
