#pragma once
// libcurl, loaded the first time the updater talks to the network. Linked at
// start it would bring its own dependencies (TLS, LDAP, Kerberos, SSH: some
// twenty libraries, and GnuTLS setting itself up) into every start of the
// window, which costs tens of milliseconds and megabytes for a check that
// runs rarely.
#include <curl/curl.h>

#include <expected>
#include <string>

namespace tarnwick::webview {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
};

// Loaded and globally initialised once, on the first call; the error says why
// it could not be (and stays the answer from then on).
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace tarnwick::webview
