/*
 * Tests which version texts name one file, what each of the five update commands answers when run
 * through AppDispatcher with a scratch home, and how app_update_available ranks running versions
 * against 1.0.1. The command test expects the built-in version "1.0.2" and the fixed release data
 * of check_app_update.
 */
#include "update/app_updater.h"

#include <gtest/gtest.h>

#include "support/invoke.h"
#include "support/scratch.h"
#include "util/sha256.h"

namespace tarnwick::update {

using dispatch::CommandReply;

namespace {

using testing::AppDispatcher;
using testing::ScratchHome;
using testing::write_text;

TEST(AppUpdater, PlainVersionsNameOneFile) {
  // "v2" passes because only the characters are checked, not the form of a version.
  for (std::string ok : {"1.0.1", "1.0.1-beta+build_7", "v2"}) EXPECT_TRUE(is_plain_version(ok)) << ok;
  for (std::string bad : {"", ".", "..", "1/2", "1\\2", "C:1", "a b", "../x"}) {
    EXPECT_FALSE(is_plain_version(bad)) << bad;
  }
}

TEST(AppUpdater, CommandsAnswerFromFixedDataAndNeverClaimUndoneWork) {
  ScratchHome home;
  AppDispatcher invoke;
  // 1.0.2 is what app_version() returns when TARNWICK_VERSION is not given at build time.
  EXPECT_EQ(invoke("get_app_version"), CommandReply(Json("1.0.2")));
  const auto info = invoke("check_app_update");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ((*info)["current_version"], "1.0.2");
  EXPECT_EQ((*info)["latest_version"], "1.0.1");
  EXPECT_EQ((*info)["update_available"], false);
  EXPECT_EQ((*info)["checksum"].get<std::string>().size(), 50U);
  EXPECT_TRUE((*info)["download_url"].get<std::string>().ends_with("/releases/download/v1.0.1/tarnwick-1.0.1.zip"));
  std::vector<std::string> keys;
  // Json keeps insertion order, so the keys must follow to_json's order exactly.
  for (const auto& [k, _] : info->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"current_version", "latest_version", "update_available", "description",
                                            "size", "checksum", "download_url", "release_date"}));

  const auto bad = invoke("download_app_update", {{"version", "../x"}, {"downloadUrl", "https://x"}});
  EXPECT_FALSE(bad.has_value());
  // A valid version still fails, and nothing appears at the path the handler logs.
  const auto dl = invoke("download_app_update", {{"version", "1.0.1"}, {"downloadUrl", "https://x"}});
  EXPECT_FALSE(dl.has_value());
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".tarnwick/updates/tarnwick-1.0.1.zip"));

  const auto file = home.path() / "pkg.zip";
  write_text(file, "test update package");
  // The expected digest comes from the same sha256_hex, so validation answers true; "00" below is
  // a mismatch.
  const std::string sum = sha256_hex("test update package");
  EXPECT_EQ(invoke("validate_app_update", {{"filePath", file.string()}, {"expectedChecksum", sum}}),
            CommandReply(Json(true)));
  EXPECT_FALSE(invoke("validate_app_update", {{"filePath", file.string()}, {"expectedChecksum", "00"}}).has_value());
  // A missing file is reported with its path before any read is tried.
  EXPECT_EQ(invoke("validate_app_update", {{"filePath", "/nope"}, {"expectedChecksum", sum}}),
            CommandReply(std::unexpected("文件不存在: /nope")));
  EXPECT_EQ(invoke("apply_app_update", {{"zipPath", "/nope"}}), CommandReply(std::unexpected("更新包不存在: /nope")));
  // An existing package still gives an error, because nothing is installed.
  EXPECT_FALSE(invoke("apply_app_update", {{"zipPath", file.string()}}).has_value());
}

TEST(AppUpdater, AnUpdateIsOfferedWhenTheRunningVersionsPartsAreLower) {
  struct Case {
    std::string_view current;
    bool available;  // against the latest release, 1.0.1
  };
  const Case cases[] = {
      {"1.0.2", false},
      {"1.0.1", false},
      {"1.0.0", true},
      {"v1.0.0", true},
      {"vv1.0.0", true},
      {"1.0", true},
      {"2", false},
      {"+1.0.1", false},
      {"1.0.1.9", false},
      // A piece that is no plain number counts as 0: 1.0.2-beta reads as 1.0.0,
      // 1.x.1 and 1.-1.1 as 1.0.1, V1.0.1 as 0.0.1, and 4294967296 is too large: 0.
      {"1.0.1-beta", true},
      {"1.0.2-beta", true},
      {"1.x.1", false},
      {"1..1", false},
      {"V1.0.1", true},
      {"4294967296.0.0", true},
      {"1.-1.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current));
    EXPECT_EQ(app_update_available(c.current, "1.0.1"), c.available);
  }
  // Edges of the piece reader: 4294967295, the largest 32-bit value, is kept, "+7" reads 7, and an
  // empty third piece reads 0.
  EXPECT_EQ(parse_app_version({"4294967295", "+7", ""}), (AppVersionParts{4294967295U, 7, 0}));
  // With no pieces at all, every part is 0.
  EXPECT_EQ(parse_app_version({}), AppVersionParts{});
}

}  // namespace
}  // namespace tarnwick::update
