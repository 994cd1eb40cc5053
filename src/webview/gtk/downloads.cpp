/*
 * Makes a WebKit web context save each download into the user's download folder under a free name,
 * and report its outcome as JSON to one callback. take_downloads stores the callback in a shared
 * pointer owned by the context, and each download's "finished" handler holds its own reference, so
 * the callback stays alive for downloads that outlive the context. The offered name and any error
 * are attached to the download object by earlier signal handlers and read back when it finishes.
 */
#include "webview/gtk/downloads.h"

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "util/log.h"
#include "webview/gtk/g_ptr.h"

namespace tarnwick::webview {
namespace {

constexpr log::Logger k_log("tarnwick::webview");
// Object data keys: the name the download offered, and the failure text set by the "failed"
// handler.
constexpr const char* k_download_name = "tarnwick-offered-name";
constexpr const char* k_download_error = "tarnwick-download-error";

// Shared by the context and each of its downloads, which may outlive it.
using Finished = std::shared_ptr<const std::function<void(Json)>>;

void save_download(WebKitDownload* download, const char* suggested) {
  // Without a configured download folder, "Downloads" under the home directory is used.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path dir =
      special != nullptr ? std::filesystem::path(special) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ec;
  // A failure to create the folder is ignored here.
  std::filesystem::create_directories(dir, ec);
  // filename() drops any directory part of the offered name, so "../x/report.pdf" becomes
  // "report.pdf".
  std::filesystem::path name = std::filesystem::path(suggested != nullptr ? suggested : "").filename();
  if (name.empty() || name == "." || name == "..") {
    name = "download";
  }
  std::filesystem::path target = dir / name;
  // This tries "report (1).pdf" up to "report (999).pdf". If all of those exist the last candidate
  // is used anyway, and an error while checking counts as free.
  for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) {
    target = dir / fmt::format("{} ({}){}", name.stem().string(), n, name.extension().string());
  }
  // The destination must be a file URI, and a path that cannot be converted cancels the download.
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  if (uri) {
    webkit_download_set_destination(download, uri.get());
    k_log.info("saving a download to {}", target.string());
  } else {
    webkit_download_cancel(download);
  }
}

Json download_outcome(WebKitDownload* download) {
  // Either value may be null, the name when "decide-destination" never ran and the error when
  // nothing failed.
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), k_download_name));
  const auto* error = static_cast<const char*>(g_object_get_data(G_OBJECT(download), k_download_error));
  Json outcome{{"name", name != nullptr ? name : ""}};
  const char* uri = webkit_download_get_destination(download);
  GCharPtr path(uri != nullptr ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr);
  // A recorded error wins. With no error and no usable destination path, the outcome still reports
  // a failure.
  if (error != nullptr || !path) {
    outcome["error"] = error != nullptr ? error : "no file was written";
  } else {
    outcome["path"] = path.get();
  }
  return outcome;
}

}  // namespace

void take_downloads(WebKitWebContext* context, std::function<void(Json)> finished) {
  // The shared pointer sits on the heap and is freed by the destroy notify when the context drops
  // this data.
  auto* owned = new Finished(std::make_shared<const std::function<void(Json)>>(std::move(finished)));
  g_object_set_data_full(
      G_OBJECT(context), "tarnwick-download-finished", owned,
      +[](gpointer data) { delete static_cast<Finished*>(data); });
  g_signal_connect(
      context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer f) {
        g_signal_connect(
            download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, const char* name, gpointer) -> gboolean {
              g_object_set_data_full(G_OBJECT(d), k_download_name, g_strdup(name != nullptr ? name : ""), g_free);
              save_download(d, name);
              // Returning TRUE tells WebKit that the destination has been decided.
              return TRUE;
            }),
            nullptr);
        // "failed" comes before "finished", which ends every download.
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer) {
                           const std::string why = error != nullptr ? error->message : "unknown error";
                           k_log.warn("a download failed: {}", why);
                           g_object_set_data_full(G_OBJECT(d), k_download_error, g_strdup(why.c_str()), g_free);
                         }),
                         nullptr);
        g_signal_connect_data(
            download, "finished",
            G_CALLBACK(+[](WebKitDownload* d, gpointer f) { (**static_cast<Finished*>(f))(download_outcome(d)); }),
            new Finished(*static_cast<Finished*>(f)), +[](gpointer f, GClosure*) { delete static_cast<Finished*>(f); },
            static_cast<GConnectFlags>(0));
      }),
      owned);
}

}  // namespace tarnwick::webview
