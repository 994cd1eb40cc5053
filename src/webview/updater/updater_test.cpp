/*
 * Exercises the updater end to end against a local update server and signer: version comparison,
 * manifest parsing, the update check and the signed download-and-install path with its failures.
 * The Updater fixture writes a small executable into a scratch home and points the settings at the
 * server's manifest URL and the signer's public key. Tests call offer() to serve and check a
 * signed manifest, then pass its Release to download_and_install with callbacks from recording(),
 * which log the event order into a Seen. Failure tests finish with expect_untouched(), asserting
 * the old program is the only file left in its folder.
 */
#include "webview/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch.h"
#include "support/update_server.h"
#include "webview/updater/minisign.h"

namespace tarnwick::webview {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::UpdateServer;
using testing::UpdateSigner;

// Builds deterministic, varied bytes, including zeros, so an installed file can be compared byte
// for byte with what was served. The size used below, 300 * 1024 + 17 = 307217, is odd and so not
// a whole number of any power-of-two buffer.
std::string package_bytes(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  return out;
}

// Consecutive progress calls collapse into one "Progress" entry, so any number of chunks yields
// Started, Progress, Finished. chunks totals the bytes reported.
struct Seen {
  std::vector<std::string> order;
  std::optional<std::uint64_t> length;
  std::uint64_t chunks = 0;
};

DownloadEvents recording(Seen& seen) {
  DownloadEvents e;
  e.started = [&seen](std::optional<std::uint64_t> len) {
    seen.order.push_back("Started");
    seen.length = len;
  };
  e.progress = [&seen](std::uint64_t n) {
    if (seen.order.empty() || seen.order.back() != "Progress") {
      seen.order.push_back("Progress");
    }
    seen.chunks += n;
  };
  e.finished = [&seen] { seen.order.push_back("Finished"); };
  return e;
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = home.path() / "app" / "tarnwick";
    testing::write_text(exe, old_program);
    // The install test checks that the replaced executable keeps this 0755 mode.
    fs::permissions(exe, fs::perms(0755));
    settings.endpoint = server.url("/update.json");
    settings.pubkey = key.public_key_setting();
    settings.executable = exe;
    settings.current_version = "1.0.2";
    settings.stall_timeout_s = 5;
  }

  // The manifest offering `package` at /pkg, signed as given.
  Release offer(const std::string& signature, const std::string& version = "1.0.3") {
    server.answer("/update.json", 200, testing::release_manifest(version, server.url("/pkg"), signature));
    auto found = check_for_update(settings);
    // found holds an optional Release or an error; the message tells an empty optional (up to
    // date) from a failed check.
    EXPECT_TRUE(found && *found) << (found ? "no update offered" : found.error());
    // A default Release is returned on failure so the calling test carries on and reports its own
    // expectations.
    return found && *found ? **found : Release{};
  }

  // Nothing but the executable is left in its folder, and it is the old one.
  void expect_untouched() {
    EXPECT_EQ(testing::read_text(exe), old_program);
    // A count of one means no temporary or backup file was left beside the executable.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);
  }

  ScratchHome home;
  UpdateServer server;
  UpdateSigner key;
  UpdaterSettings settings;
  fs::path exe;
  const std::string old_program = "#!/bin/sh\necho 1.0.2\n";
  const std::string package = package_bytes(300 * 1024 + 17);
};

// Parts compare as numbers, so 1.0.10 beats 1.0.9. A leading "v" is accepted. A shorter "1.0", a
// non-numeric tag and a suffixed version are never newer.
TEST(UpdaterVersions, LaterIsNumericPerPart) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {{"1.0.3", "1.0.2", true}, {"v1.0.3", "1.0.2", true},  {"1.0.10", "1.0.9", true},
               {"2.0.0", "1.9.9", true}, {"1.0.2", "1.0.2", false},  {"1.0.1", "1.0.2", false},
               {"1.0", "1.0.2", false},  {"latest", "1.0.2", false}, {"1.0.3-beta", "1.0.2", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  }
}

TEST(UpdaterManifest, NamesThePackageOfOurPlatform) {
  const Json good = Json::parse(testing::release_manifest("1.0.3", "http://h/p", "c2ln"));
  auto r = parse_manifest(good, "linux-x86_64");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "1.0.3");
  EXPECT_EQ(r->url, "http://h/p");
  EXPECT_EQ(r->signature, "c2ln");
  EXPECT_EQ(r->notes, "修复若干问题");
  EXPECT_FALSE(parse_manifest(good, "windows-x86_64"));
  // A manifest holding only the platforms table, without its other fields, is refused.
  EXPECT_FALSE(parse_manifest(Json{{"platforms", good["platforms"]}}, "linux-x86_64"));
}

TEST_F(Updater, CheckFindsOnlyALaterVersion) {
  const std::string sig = key.sign(package);
  EXPECT_EQ(offer(sig).version, "1.0.3");

  server.answer("/update.json", 200, testing::release_manifest("1.0.2", server.url("/pkg"), sig));
  auto same = check_for_update(settings);
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(*same);

  server.answer("/update.json", 500, "oops");
  auto failed = check_for_update(settings);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("Could not fetch"), std::string::npos) << failed.error();
  EXPECT_NE(failed.error().find("status 500"), std::string::npos) << failed.error();

  // An empty endpoint turns checking off: the result is an empty optional, and the unchanged
  // request count shows no request was made.
  settings.endpoint.clear();
  const int asked = server.requests("/update.json");
  auto off = check_for_update(settings);
  ASSERT_TRUE(off);
  EXPECT_FALSE(*off);
  EXPECT_EQ(server.requests("/update.json"), asked);
}

TEST_F(Updater, CheckRefusesAnOversizedManifest) {
  settings.manifest_max_bytes = 1024;
  // Leading spaces before "{}" still form valid JSON, so the refusal can only come from the
  // 1024-byte limit.
  server.answer("/update.json", 200, std::string(4096, ' ') + "{}");
  auto r = check_for_update(settings);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("larger than 1024 bytes"), std::string::npos) << r.error();
}

TEST_F(Updater, AGoodSignatureInstallsThePackageWithItsEventsInOrder) {
  // Both minisign signature forms must verify: over the hashed file and over the plain file.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    // The first iteration replaces the executable, so each pass starts again from the old program.
    testing::write_text(exe, old_program);
    server.answer("/pkg", 200, package);
    const Release r = offer(key.sign(package, prehashed));
    Seen seen;
    auto done = download_and_install(settings, r, recording(seen));
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(testing::read_text(exe) == package);
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(seen.order, (std::vector<std::string>{"Started", "Progress", "Finished"}));
    EXPECT_EQ(seen.length, package.size());
    EXPECT_EQ(seen.chunks, package.size());
  }
}

TEST_F(Updater, EveryFailureLeavesTheOldProgram) {
  UpdateSigner other;
  const std::string good = key.sign(package);
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string signature;
    const char* error;
  } cases[] = {
      {"bad signature", [&] { server.answer("/pkg", 200, package); }, key.sign(package + "x"),
       "signature verification failed"},
      {"another key", [&] { server.answer("/pkg", 200, package); }, other.sign(package), "signed with another key"},
      {"altered trusted comment", [&] { server.answer("/pkg", 200, package); },
       [&] {
         // The file's signature stays; the comment that the global signature covers changes.
         auto text = *minisign::base64_decode(good, "sig");
         // Swapping one digit of the trusted comment's timestamp keeps its length, so only the
         // comment's global signature can catch the change.
         text.replace(text.find("1767225600"), 10, "1767225601");
         return minisign::base64_encode(text);
       }(),
       "trusted comment was altered"},
      {"not base64", [&] { server.answer("/pkg", 200, package); }, "!!not-base64!!", "Invalid symbol"},
      {"truncated download", [&] { server.answer("/pkg", 200, package, package.size() / 2); }, good,
       "error decoding response body"},
      {"HTTP 500", [&] { server.answer("/pkg", 500, "server error"); }, good, "status: 500"},
      {"too large",
       [&] {
         settings.package_max_bytes = 1000;
         server.answer("/pkg", 200, package);
       },
       good, "larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset on every pass because the "too large" case lowers the limit inside serve(), which runs
    // after this line.
    settings.package_max_bytes = 1ull << 30;
    c.serve();
    const Release r = offer(c.signature);
    Seen seen;
    auto done = download_and_install(settings, r, recording(seen));
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(c.error), std::string::npos) << done.error();
    // Started and Progress may fire before a failure, but Finished never may.
    EXPECT_TRUE(seen.order.empty() || seen.order.back() != "Finished");
    expect_untouched();
  }
}

TEST_F(Updater, ACancelledDownloadInstallsNothing) {
  server.answer("/pkg", 200, package, SIZE_MAX, 200 * 1024);
  const Release r = offer(key.sign(package));
  Seen seen;
  DownloadEvents events = recording(seen);
  // Cancels as soon as any bytes have been counted, so the download is stopped after it has begun.
  events.cancelled = [&seen] { return seen.chunks > 0; };
  auto done = download_and_install(settings, r, events);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("cancelled"), std::string::npos) << done.error();
  expect_untouched();
}

TEST_F(Updater, AnUnwritableFolderLeavesTheOldProgram) {
  server.answer("/pkg", 200, package);
  const Release r = offer(key.sign(package));
  // The home folder stays traversable for the unprivileged child, and the executable's folder
  // becomes readable but not writable.
  fs::permissions(home.path(), fs::perms(0755));
  fs::permissions(exe.parent_path(), fs::perms(0555));
  // As root the mode alone stops nothing: the attempt runs as nobody.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips destructors and atexit handlers, so the fixture is
  // never torn down twice.
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
      ::_exit(3);
    }
    Seen seen;
    auto done = download_and_install(settings, r, recording(seen));
    if (!done) std::fprintf(stderr, "%s\n", done.error().c_str());
    ::_exit(done ? 1 : (done.error().find("cannot write the update into") != std::string::npos ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Write access comes back before any assertion can return early, so the scratch home can still
  // be removed.
  fs::permissions(exe.parent_path(), fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: installed, 2: another error, 3: cannot drop privileges";
  expect_untouched();
  // No package request means writability is checked before anything is downloaded.
  EXPECT_EQ(server.requests("/pkg"), 0);
}

TEST(Minisign, KeyAndSignatureRoundTrip) {
  UpdateSigner key;
  auto pk = minisign::parse_public_key(key.public_key_setting());
  ASSERT_TRUE(pk) << pk.error();
  // Signs with the prehashed flag; the parsed signature must carry that flag and the public key's
  // id.
  auto sig = minisign::parse_signature(key.sign("data", true));
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(sig->prehashed);
  EXPECT_EQ(sig->key_id, pk->id);
  EXPECT_EQ(sig->trusted_comment, "timestamp:1767225600\tfile:tarnwick");
  EXPECT_FALSE(minisign::parse_public_key(""));
  // Base64 text holding only a comment line and a short payload is not accepted as a public key.
  EXPECT_FALSE(minisign::parse_public_key(minisign::base64_encode("untrusted comment: x\nAAAA\n")));
}

}  // namespace
}  // namespace tarnwick::webview
