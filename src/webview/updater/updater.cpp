/*
 * Checks for a newer release and installs it. check_for_update fetches the manifest with a size
 * cap and a timeout, parse_manifest picks out this platform's entry and is_newer_version compares
 * the versions. download_and_install parses the key and the signature before fetching anything,
 * then creates a randomly named part file beside the executable with the executable's mode. During
 * perform, curl calls write_package and watch_cancel, which share a Transfer: each chunk is
 * checked against the limits, written and hashed. After that the caller reads Transfer's flags,
 * verifies the file and renames it over the executable. On every early return, PartFile's
 * destructor removes the part file.
 */
#include "webview/updater/updater.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/random.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"
#include "util/version_order.h"
#include "webview/context/app_context.h"
#include "webview/updater/curl_library.h"
#include "webview/updater/minisign.h"

namespace tarnwick::webview {

namespace {

constexpr log::Logger k_log("tarnwick::webview::updater");
namespace fs = std::filesystem;

// The plain form is checked over the whole file in memory; larger packages
// must come with the prehashed form.
constexpr std::uint64_t k_plain_signature_max_bytes = 64ull << 20;

// One transfer: its handle, cleaned up by the library that made it.
class Request {
 public:
  // The deleter keeps a pointer to the CurlLibrary, so that object must outlive the Request. The
  // one from curl_library is a static.
  Request(const CurlLibrary& curl, CURL* handle) : m_curl(&curl), m_handle(handle, Cleanup{&curl}) {}

  // The value goes straight to the variadic curl_easy_setopt, so the caller must pass the exact C
  // type the option expects, such as long, char* or a function pointer.
  template <typename Value>
  void set(CURLoption option, Value value) const {
    m_curl->easy_setopt(m_handle.get(), option, value);
  }
  CURLcode perform() const { return m_curl->easy_perform(m_handle.get()); }
  template <typename Value>
  CURLcode info(CURLINFO what, Value* out) const {
    return m_curl->easy_getinfo(m_handle.get(), what, out);
  }
  long status() const {
    long status = 0;
    info(CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  // Uses curl's detailed message from the error buffer when there is one, and otherwise the
  // generic text for the code.
  std::string error_text(CURLcode rc, const char* error_buffer) const {
    return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(m_curl->easy_strerror(rc));
  }

 private:
  struct Cleanup {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
  };
  const CurlLibrary* m_curl;
  std::unique_ptr<CURL, Cleanup> m_handle;
};

// The error says why there is no HTTP client.
std::expected<Request, std::string> new_request(const std::string& url, const UpdaterSettings& settings,
                                                char* error_buffer) {
  TW_TRY(curl, curl_library());
  CURL* handle = curl->easy_init();
  if (handle == nullptr) {
    return std::unexpected(std::string("libcurl made no handle"));
  }
  Request r(*curl, handle);
  r.set(CURLOPT_URL, url.c_str());
  // Only http and https are allowed, for the first request and for up to five redirects, which are
  // followed.
  r.set(CURLOPT_PROTOCOLS_STR, "http,https");
  r.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  r.set(CURLOPT_FOLLOWLOCATION, 1L);
  r.set(CURLOPT_MAXREDIRS, 5L);
  // FAILONERROR turns a status of 400 or more into CURLE_HTTP_RETURNED_ERROR, which callers report
  // through status().
  r.set(CURLOPT_FAILONERROR, 1L);
  r.set(CURLOPT_NOSIGNAL, 1L);
  r.set(CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_s);
  // The buffer belongs to the caller and must stay alive while the request is used. It is cleared
  // so that error_text can tell whether curl wrote into it.
  r.set(CURLOPT_ERRORBUFFER, error_buffer);
  const std::string agent = "tarnwick/" + settings.current_version;
  r.set(CURLOPT_USERAGENT, agent.c_str());  // copied by curl
  error_buffer[0] = '\0';
  return r;
}

struct ManifestBody {
  std::string text;
  std::uint64_t max = 0;
  bool too_big = false;
};

std::size_t collect_manifest(char* data, std::size_t size, std::size_t n, void* out) {
  auto* body = static_cast<ManifestBody*>(out);
  // Returning fewer bytes than given makes curl abort with a write error. With max 1,048,576, a
  // 4,096-byte chunk arriving after 1,046,000 bytes is refused, because the total would reach
  // 1,050,096.
  if (body->text.size() + size * n > body->max) {
    body->too_big = true;
    return 0;
  }
  body->text.append(data, size * n);
  return size * n;
}

std::expected<Json, std::string> fetch_manifest(const UpdaterSettings& settings) {
  char error_buffer[CURL_ERROR_SIZE];
  auto c = new_request(settings.endpoint, settings, error_buffer);
  if (!c) {
    return std::unexpected(
        fmt::format("Could not fetch a valid release JSON from the remote: no HTTP client ({})", c.error()));
  }
  ManifestBody body{{}, settings.manifest_max_bytes, false};
  c->set(CURLOPT_TIMEOUT, settings.manifest_timeout_s);
  c->set(CURLOPT_WRITEFUNCTION, collect_manifest);
  c->set(CURLOPT_WRITEDATA, &body);
  const CURLcode rc = c->perform();
  // too_big is checked first because the refused chunk also makes perform fail, and that failure
  // would otherwise be reported as a network error.
  if (body.too_big) {
    return std::unexpected(fmt::format(
        "Could not fetch a valid release JSON from the remote: the answer is larger than {} bytes", body.max));
  }
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    return std::unexpected(fmt::format("Could not fetch a valid release JSON from the remote: status {}", c->status()));
  }
  if (rc != CURLE_OK) {
    return std::unexpected(fmt::format("Could not fetch a valid release JSON from the remote: network error: {}",
                                       c->error_text(rc, error_buffer)));
  }
  auto parsed = try_parse_json<Json>(body.text);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(
        std::string("Could not fetch a valid release JSON from the remote: the answer is not a JSON object"));
  }
  return std::move(*parsed);
}

// The partial download beside the executable, removed unless it was renamed
// over it.
class PartFile {
 public:
  explicit PartFile(fs::path path) : m_path(std::move(path)) {}
  // The output is closed before removal. Nothing is removed when open never succeeded.
  ~PartFile() {
    m_out.reset();
    if (m_created && !m_kept) {
      static_cast<void>(platform::real_file_system().remove_file(m_path.string()));
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates it, to be given `mode` once finished.
  std::expected<void, platform::SysError> open(unsigned mode) {
    TW_TRY(out, platform::real_file_system().create_new(m_path.string(), mode));
    m_out = std::move(out);
    m_created = true;
    return {};
  }
  platform::WritableFile& out() { return *m_out; }
  const fs::path& path() const { return m_path; }
  void keep() { m_kept = true; }

 private:
  fs::path m_path;
  std::unique_ptr<platform::WritableFile> m_out;
  bool m_created = false;
  bool m_kept = false;
};

// Shared by write_package and watch_cancel while perform runs, and read by download_and_install
// afterwards. The flags tell which callback stopped the transfer.
struct Transfer {
  const Request* request = nullptr;
  PartFile* file = nullptr;
  minisign::Hasher hasher;
  const DownloadEvents* events = nullptr;
  std::uint64_t max = 0;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> length;
  bool started = false;
  bool too_big = false;
  bool write_failed = false;
  bool cancelled = false;

  // Runs once, on the first chunk or after perform when the body is empty. It reads the
  // Content-Length curl has seen, which is negative when unknown, and passes it to events.started,
  // which may be empty.
  void start() {
    if (started) {
      return;
    }
    started = true;
    curl_off_t len = -1;
    if (request->info(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0) {
      length = static_cast<std::uint64_t>(len);
    }
    if (events->started) {
      events->started(length);
    }
  }
};

std::size_t write_package(char* data, std::size_t size, std::size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const std::size_t bytes = size * n;
  // Cancellation is checked before every chunk as well as in watch_cancel, so it takes effect
  // while data is still flowing.
  if (t->events->cancelled && t->events->cancelled()) {
    t->cancelled = true;
    return 0;
  }
  t->start();
  // A chunk is refused once the running total would pass max, or as soon as the declared length
  // does. With max 1 GiB, a declared 2 GiB stops at the first chunk before anything is written.
  if (t->received + bytes > t->max || (t->length && *t->length > t->max)) {
    t->too_big = true;
    return 0;
  }
  if (!t->file->out().write(std::string_view(data, bytes))) {
    t->write_failed = true;
    return 0;
  }
  // Bytes are hashed only after they are written, so the hash matches what is on disk.
  t->hasher.update(std::string_view(data, bytes));
  t->received += bytes;
  if (t->events->progress) {
    t->events->progress(bytes);
  }
  return bytes;
}

// curl calls this because NOPROGRESS is 0. A non-zero return aborts perform, which lets a cancel
// take effect while no data arrives.
int watch_cancel(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(userdata);
  if (t->events->cancelled && t->events->cancelled()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

std::expected<std::string, std::string> read_whole(const fs::path& path, std::uint64_t size) {
  auto data = platform::real_file_system().read(path.string(), size);
  if (!data || data->size() != size) {
    return std::unexpected(fmt::format("cannot read the downloaded update {}", path.string()));
  }
  return std::move(*data);
}

std::expected<fs::path, std::string> part_path(const fs::path& executable) {
  // The hidden name sits in the executable's own directory, so the final rename stays on one file
  // system.
  auto noise = platform::secure_random_bytes(6);
  if (!noise) {
    return std::unexpected("cannot name the update's temporary file: " + noise.error().text);
  }
  return executable.parent_path() / fmt::format(".{}.update-{}", executable.filename().string(), to_hex(*noise));
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto strip = [](std::string_view v) { return v.starts_with('v') ? v.substr(1) : v; };
  auto a = parse_semver(strip(candidate));
  auto b = parse_semver(strip(current));
  if (!a || !b) {
    return false;
  }
  // Only the three numbers are compared: (1,10,0) beats (1,9,3), and equal triples are never
  // newer.
  return std::tie(a->major, a->minor, a->patch) > std::tie(b->major, b->minor, b->patch);
}

std::expected<Release, std::string> parse_manifest(const Json& manifest, std::string_view target) {
  Release r;
  r.version = text_member(manifest, "version").value_or("");
  if (r.version.empty()) {
    return std::unexpected(std::string("the release JSON names no version"));
  }
  r.date = text_member(manifest, "pub_date").value_or("");
  r.notes = text_member(manifest, "notes").value_or("");
  const std::string key(target);
  // Each level is checked before it is indexed, so a missing or non-object platforms map or entry
  // gives this one error.
  if (!manifest.contains("platforms") || !manifest["platforms"].is_object() || !manifest["platforms"].contains(key) ||
      !manifest["platforms"][key].is_object()) {
    return std::unexpected(fmt::format("the release JSON has no package for the platform {}", target));
  }
  const Json& entry = manifest["platforms"][key];
  r.url = text_member(entry, "url").value_or("");
  r.signature = text_member(entry, "signature").value_or("");
  if (r.url.empty() || r.signature.empty()) {
    return std::unexpected(fmt::format("the release JSON names no url or no signature for {}", target));
  }
  r.raw = manifest;
  return r;
}

std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterSettings& settings) {
  if (settings.endpoint.empty()) {
    return std::optional<Release>();
  }
  TW_TRY(manifest, fetch_manifest(settings));
  TW_TRY(release, parse_manifest(manifest, settings.target));
  if (!is_newer_version(release.version, settings.current_version)) {
    return std::optional<Release>();
  }
  return std::optional<Release>(std::move(release));
}

std::expected<void, std::string> download_and_install(const UpdaterSettings& settings, const Release& release,
                                                      const DownloadEvents& events) {
  // Whatever can be known to fail is refused before anything is fetched.
  TW_TRY(key, minisign::parse_public_key(settings.pubkey));
  TW_TRY(signature, minisign::parse_signature(release.signature));
  auto& files = platform::real_file_system();
  // The part file gets the executable's own mode, so the file renamed over it keeps the same
  // permission bits.
  const auto exe_mode = files.mode_of(settings.executable.string());
  if (!exe_mode) {
    return std::unexpected(fmt::format("cannot replace {}: it is not a file", settings.executable.string()));
  }
  TW_TRY(path, part_path(settings.executable));
  // From here on, every early return destroys part, which removes the partial file.
  PartFile part(path);
  if (auto opened = part.open(*exe_mode); !opened) {
    return std::unexpected(fmt::format("cannot write the update into {}: {}",
                                       settings.executable.parent_path().string(), opened.error().text));
  }

  char error_buffer[CURL_ERROR_SIZE];
  auto c = new_request(release.url, settings, error_buffer);
  if (!c) {
    return std::unexpected(fmt::format("network error: no HTTP client ({})", c.error()));
  }
  Transfer t;
  t.request = &*c;
  t.file = &part;
  t.events = &events;
  t.max = settings.package_max_bytes;
  c->set(CURLOPT_WRITEFUNCTION, write_package);
  c->set(CURLOPT_WRITEDATA, &t);
  c->set(CURLOPT_NOPROGRESS, 0L);
  c->set(CURLOPT_XFERINFOFUNCTION, watch_cancel);
  c->set(CURLOPT_XFERINFODATA, &t);
  // Less than 1 byte a second for stall_timeout_s seconds ends the download. Unlike the manifest,
  // the download has no total timeout.
  c->set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  c->set(CURLOPT_LOW_SPEED_TIME, settings.stall_timeout_s);
  c->set(CURLOPT_BUFFERSIZE, 512L * 1024);
  k_log.info("[更新] 下载 {} {}", release.version, release.url);
  const CURLcode rc = c->perform();
  // The flags come before the curl code, because a cancel or a refused chunk also ends perform
  // with an error code.
  if (t.cancelled) {
    return std::unexpected(std::string("the download was cancelled"));
  }
  if (t.too_big) {
    return std::unexpected(fmt::format("the package is larger than {} bytes", t.max));
  }
  if (t.write_failed) {
    return std::unexpected(fmt::format("cannot write the update into {}", part.path().parent_path().string()));
  }
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    return std::unexpected(fmt::format("Download request failed with status: {}", c->status()));
  }
  // A body shorter than its Content-Length is refused whether curl flags it or returns OK.
  // Receiving 900 of 1000 bytes reports "900 of 1000", and "900 of ?" when no length was sent.
  if (rc == CURLE_PARTIAL_FILE || (rc == CURLE_OK && t.length && t.received != *t.length)) {
    return std::unexpected(fmt::format("error decoding response body: the download ended after {} of {} bytes",
                                       t.received, t.length ? fmt::format("{}", *t.length) : "?"));
  }
  if (rc != CURLE_OK) {
    return std::unexpected(
        fmt::format("network error while downloading the update: {}", c->error_text(rc, error_buffer)));
  }
  t.start();  // an empty package has sent no chunk
  // The file must be finished before it is read back for a plain signature or renamed.
  if (!part.out().finish()) {
    return std::unexpected(fmt::format("cannot write the update into {}", part.path().parent_path().string()));
  }

  std::optional<std::string> whole;
  if (!signature.prehashed) {
    // A plain signature needs the whole file in memory, so above 64 MiB only the prehashed form is
    // accepted. A prehashed signature skips the read and is checked against the hash built while
    // streaming.
    if (t.received > k_plain_signature_max_bytes) {
      return std::unexpected(
          std::string("signature verification failed: a package this large needs a prehashed "
                      "signature"));
    }
    TW_TRY(data, read_whole(part.path(), t.received));
    whole = std::move(data);
  }
  if (auto ok = minisign::verify(key, signature, t.hasher.finish(), whole ? &*whole : nullptr); !ok) {
    k_log.warn("[更新] ✗ {}", ok.error());
    return std::unexpected(ok.error());
  }
  // finished fires after verification but before the rename, which can still fail.
  if (events.finished) {
    events.finished();
  }

  // The part file is marked kept only after the rename succeeds, so a failed rename still removes
  // it.
  if (auto renamed = files.rename(part.path().string(), settings.executable.string()); !renamed) {
    return std::unexpected(fmt::format("cannot replace {}: {}", settings.executable.string(), renamed.error().text));
  }
  part.keep();
  k_log.info("[更新] ✓ 已安装 {}", release.version);
  return {};
}

}  // namespace tarnwick::webview
