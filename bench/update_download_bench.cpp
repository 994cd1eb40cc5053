// The update download (streamed to a file beside the executable, hashed,
// checked with minisign, renamed over it) beside `curl -o` of the same package
// from the same local server: time and peak memory, for two package sizes.
// Goals: within 1.2x of curl's time; our memory independent of the size.
//
//   update_download_bench            runs the table
//   update_download_bench --ours URL FOLDER KEY SIGNATURE   one download (a child)
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"
#include "support/update_server.h"
#include "webview/updater/updater.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

int download_once(char** argv) {
  webview::UpdaterSettings settings;
  settings.executable = fs::path(argv[3]) / "tarnwick";
  { std::ofstream(settings.executable) << "old"; }
  settings.pubkey = argv[4];
  settings.current_version = "1.0.2";
  webview::Release release;
  release.version = "1.0.3";
  release.url = argv[2];
  release.signature = argv[5];
  auto done = webview::download_and_install(settings, release, {});
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--ours") {
    return download_once(argv);
  }
  const fs::path scratch = fs::temp_directory_path() / fmt::format("tarnwick-update-bench-{}", ::getpid());
  fs::create_directories(scratch);
  testing::UpdateServer server;
  testing::UpdateSigner key;
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::printf("%-10s %-22s %10s %12s\n", "package", "tool", "time (ms)", "peak (MiB)");
  double ours_ms = 0, curl_ms = 0;
  long ours_small = 0, ours_large = 0;
  for (std::size_t mib : {10, 100}) {
    std::string package(mib << 20, '\0');
    for (std::size_t i = 0; i < package.size(); i += 4096) package[i] = static_cast<char>(i >> 12);
    const std::string signature = key.sign(package);
    server.answer("/pkg", 200, std::move(package));
    const std::string url = server.url("/pkg");

    const auto ours =
        bench::run_program({self, "--ours", url, scratch.string(), key.public_key_setting(), signature}, scratch);
    const auto curl = bench::run_program({"curl", "-s", "-o", (scratch / "curl.bin").string(), url}, scratch);
    std::printf("%-10s %-22s %10.0f %12.1f%s\n", fmt::format("{} MiB", mib).c_str(), "tarnwick (verify+install)",
                ours.ms, ours.max_rss_kib / 1024.0, ours.ok ? "" : "  FAILED");
    std::printf("%-10s %-22s %10.0f %12.1f%s\n", fmt::format("{} MiB", mib).c_str(), "curl -o", curl.ms,
                curl.max_rss_kib / 1024.0, curl.ok ? "" : "  FAILED");
    if (mib == 100) {
      ours_ms = ours.ms;
      curl_ms = curl.ms;
      ours_large = ours.max_rss_kib;
    } else {
      ours_small = ours.max_rss_kib;
    }
  }
  std::printf("\n100 MiB: ours / curl time = %.2f (goal <= 1.2); our peak 100 MiB / 10 MiB = %.2f (goal ~1)\n",
              curl_ms > 0 ? ours_ms / curl_ms : 0.0, ours_small > 0 ? double(ours_large) / double(ours_small) : 0.0);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
