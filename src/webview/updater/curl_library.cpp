/*
 * Opens libcurl at run time, binds the functions the updater calls and runs its global
 * initialisation. curl_library keeps the outcome in a function-local static, so every call after
 * the first returns the same pointer or the same error text without loading again.
 */
#include "webview/updater/curl_library.h"

#include <fmt/format.h>

#include "platform/shared_library.h"
#include "util/try.h"

namespace tarnwick::webview {

namespace {

// Looks the symbol up in the opened library and casts its address to the pointer type of `out`. If
// the lookup fails, `out` is left as it was and the lookup's error is passed on.
template <typename Function>
std::expected<void, std::string> bind(const platform::SharedLibrary& library, const char* name, Function& out) {
  TW_TRY(address, library.symbol(name));
  out = reinterpret_cast<Function>(address);
  return {};
}

std::expected<CurlLibrary, std::string> load() {
  TW_TRY(library, platform::SharedLibrary::open("libcurl.so.4"));
  CurlLibrary curl{};
  // curl_global_init is needed only here, so its pointer stays local rather than in CurlLibrary.
  decltype(&::curl_global_init) global_init = nullptr;
  // All seven lookups run before any result is checked, and the first failure in list order is the
  // one reported.
  for (auto bound :
       {bind(library, "curl_global_init", global_init), bind(library, "curl_easy_init", curl.easy_init),
        bind(library, "curl_easy_cleanup", curl.easy_cleanup), bind(library, "curl_easy_setopt", curl.easy_setopt),
        bind(library, "curl_easy_perform", curl.easy_perform), bind(library, "curl_easy_getinfo", curl.easy_getinfo),
        bind(library, "curl_easy_strerror", curl.easy_strerror)}) {
    if (!bound) {
      return std::unexpected(bound.error());
    }
  }
  if (const CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return std::unexpected(fmt::format("libcurl did not start: {}", curl.easy_strerror(rc)));
  }
  return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
  static const std::expected<CurlLibrary, std::string> loaded = load();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  return &*loaded;
}

}  // namespace tarnwick::webview
