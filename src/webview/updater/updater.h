#pragma once
// The program's own update: the release manifest fetched from the configured
// address, its package streamed beside our executable, checked against the
// configured minisign key, and only then renamed over the executable. The
// window's updater plugin runs these on a worker; nothing here knows the page.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tarnwick::webview {

struct UpdaterSettings {
  std::string endpoint;              // the manifest's address; empty: updates are off
  std::string pubkey;                // minisign public key (Base64 of its two-line text)
  std::filesystem::path executable;  // the file that an update replaces
  std::string current_version;
  std::string target = "linux-x86_64";  // the manifest's platform key
  long manifest_timeout_s = 30;
  std::uint64_t manifest_max_bytes = 1 << 20;
  long connect_timeout_s = 30;
  // A download that moves less than a byte a second for this long is given up.
  long stall_timeout_s = 60;
  std::uint64_t package_max_bytes = 1ull << 30;
};

// What the manifest offers for our platform.
struct Release {
  std::string version;
  std::string date;   // empty when the manifest gives none
  std::string notes;  // likewise
  std::string url;
  std::string signature;
  Json raw;  // the whole manifest
};

// Whether `candidate` is a later major.minor.patch than `current` (a leading
// "v" is allowed; a text of another form is never later).
bool is_newer_version(std::string_view candidate, std::string_view current);

// The release for `target` in a manifest: {"version", "notes", "pub_date",
// "platforms": {target: {"url", "signature"}}}.
std::expected<Release, std::string> parse_manifest(const Json& manifest, std::string_view target);

// The release when the manifest offers a later version, nothing when it does
// not or when no address is configured.
std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterSettings& settings);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;   // downloaded and verified; the install follows
  std::function<bool()> cancelled;  // polled while the download runs
};

// Downloads, verifies and installs. Any failure leaves the executable as it
// was and removes what was downloaded.
std::expected<void, std::string> download_and_install(const UpdaterSettings& settings, const Release& release,
                                                      const DownloadEvents& events);

}  // namespace tarnwick::webview
