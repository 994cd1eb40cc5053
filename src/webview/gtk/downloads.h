#pragma once
// The files the page offers for download: each goes into the user's download
// folder under its own name (with " (n)" added when the name is taken), and
// the page learns what became of it.
#include <webkit2/webkit2.h>

#include <functional>

#include "util/json.h"

namespace tarnwick::webview {

// The event the window sends when a download ends.
inline constexpr const char* k_download_event = "download-finished";

// Takes every download of `context` from its start. `finished` gets, once per
// download, the offered file name ("name") and either the file written
// ("path") or why it failed ("error"); it lives as long as the context.
void take_downloads(WebKitWebContext* context, std::function<void(Json outcome)> finished);

}  // namespace tarnwick::webview
