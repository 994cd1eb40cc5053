/*
 * Shows a native GTK file chooser built from a FileDialogRequest and answers `done`
 * asynchronously. The callback is stored on the dialog as object data. The response handler takes
 * it out, collects the chosen filenames, drops the dialog's reference and then answers. If the
 * dialog is freed without a response, the data's destroy function answers null instead. Destroying
 * the parent window destroys and unrefs the dialog, which takes that null path.
 */
#include "webview/gtk/file_dialog.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace tarnwick::webview {

void show_file_dialog(GtkWidget* window, FileDialogRequest request, std::function<void(Json)> done) {
  const bool save = request.kind == FileDialogRequest::Kind::save;
  // Save takes precedence over `directory`, so folder selection only happens for an open request.
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title ? request.title->c_str() : nullptr,
                                                             GTK_WINDOW(window), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, (!save && request.multiple) ? TRUE : FALSE);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // An extension "png" becomes the pattern "*.png"; a bare "*" stays as is so a filter can
      // match every file.
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (request.default_path) {
    const std::filesystem::path p(*request.default_path);
    std::error_code ec;
    // A failed check reports through `ec` and counts as "not a directory". For a save,
    // "/tmp/out.txt" opens in "/tmp" with "out.txt" suggested as the name; for an open, the file
    // is preselected.
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (save) {
      if (p.has_parent_path()) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  }
  // The reply belongs to the dialog and is answered exactly once: by the
  // response, or as cancelled (null) when the dialog goes without one.
  struct Pending {
    std::function<void(Json)> done;
    bool multiple;
  };
  static constexpr const char* k_pending = "tarnwick-pending-reply";
  g_object_set_data_full(
      G_OBJECT(dialog), k_pending, new Pending{std::move(done), !save && request.multiple}, +[](gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        // This runs when the dialog is finalized. After a response `done` is already empty, so it
        // answers only when no response came.
        if (p->done) p->done(Json());
      });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                     auto* p = static_cast<Pending*>(g_object_get_data(G_OBJECT(d), k_pending));
                     // `done` is moved out before the unref below frees `p`, and emptying it keeps
                     // the destroy function from answering a second time.
                     auto done = std::exchange(p->done, nullptr);
                     Json chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       Json list = Json::array();
                       for (GSList* it = files; it != nullptr; it = it->next) {
                         list.push_back(static_cast<const char*>(it->data));
                       }
                       g_slist_free_full(files, g_free);
                       if (p->multiple) {
                         chosen = std::move(list);
                       } else if (!list.empty()) {
                         chosen = list.front();
                       }
                     }
                     g_object_unref(d);  // frees the answered reply
                     done(std::move(chosen));
                   }),
                   nullptr);
  // A window closed under the open dialog ends it, and with it the reply. The
  // connection goes with the dialog once it is answered.
  g_signal_connect_object(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                            // Destroying the dialog and dropping its reference finalizes it, which
                            // answers the pending reply with null.
                            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
                            g_object_unref(d);
                          }),
                          dialog, static_cast<GConnectFlags>(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tarnwick::webview
