#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scratch.h"

namespace tarnwick::platform {
namespace {

using std::filesystem::perms;
using tarnwick::testing::read_text;
using tarnwick::testing::ScratchHome;
using tarnwick::testing::write_text;

FileSystem& files() { return real_file_system(); }

perms mode_of(const std::filesystem::path& p) { return std::filesystem::status(p).permissions(); }

TEST(RealFileSystemDeathTest, ADeathBetweenWriteAndRenameLeavesTheOldFileWhole) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  ScratchHome home;
  const std::string path = (home.path() / "deep/folder/file.json").string();
  ASSERT_TRUE(files().replace(path, "old contents", {}).has_value());
  EXPECT_EXIT(
      {
        ReplaceOptions die;
        die.before_rename = [] { std::_Exit(7); };
        static_cast<void>(files().replace(path, std::string(1 << 20, 'x'), die));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(read_text(path), "old contents");
}

TEST(RealFileSystem, ReplacingKeepsAnExistingModeGivesANewOneItsOwnAndReportsFolderErrors) {
  ScratchHome home;
  const auto existing = home.path() / "f";
  write_text(existing, "x");
  std::filesystem::permissions(existing, perms::owner_read | perms::owner_write | perms::group_read);
  ASSERT_TRUE(files().replace(existing.string(), "y", {0600, {}}).has_value());
  EXPECT_EQ(mode_of(existing), perms::owner_read | perms::owner_write | perms::group_read);
  EXPECT_EQ(read_text(existing), "y");

  const auto fresh = home.path() / "new/secret";
  ASSERT_TRUE(files().replace(fresh.string(), "s", {0600, {}}).has_value());
  EXPECT_EQ(mode_of(fresh), perms::owner_read | perms::owner_write);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh.parent_path()), {}), 1);

  // A file where a folder should be.
  const auto r = files().replace((existing / "child").string(), "z", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("(os error"), std::string::npos);
}

TEST(RealFileSystem, ReadsWholeFilesAndTellsWhatExists) {
  ScratchHome home;
  const auto file = home.path() / "a.txt";
  write_text(file, std::string(200000, 'x') + "end");  // more than one read's buffer
  EXPECT_EQ(files().read(file.string()), std::string(200000, 'x') + "end");
  const auto missing = files().read((home.path() / "missing").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);

  std::filesystem::create_symlink(home.path() / "gone", home.path() / "dangling");
  struct Case {
    std::filesystem::path path;
    bool want;
  };
  const Case cases[] = {
      {file, true}, {home.path(), true}, {home.path() / "missing", false}, {home.path() / "dangling", false},
      {file / "below", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(files().exists(c.path.string()), c.want);
  }
}

TEST(RealFileSystem, ReadsAtOffsetsUpToTheEndAndRefusesFolders) {
  ScratchHome home;
  const auto file = home.path() / "log";
  write_text(file, "0123456789");
  auto opened = files().open_readable(file.string());
  ASSERT_TRUE(opened.has_value());
  auto& f = **opened;
  EXPECT_EQ(f.size(), 10U);
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::string want;
  };
  const Case cases[] = {{0, 3, "012"}, {7, 3, "789"}, {8, 5, "89"}, {10, 1, ""}, {20, 4, ""}, {4, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(f.read_at(c.offset, c.length), c.want);
  }
  const auto folder = files().open_readable(home.path().string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().code, EISDIR);
  EXPECT_EQ(files().open_readable((home.path() / "missing").string()).error().code, ENOENT);
}

TEST(RealFileSystem, MakesPrivateFoldersTruncatesAndPreparesFilesForAppending) {
  ScratchHome home;
  const auto dir = home.path() / "parent/agent";
  ASSERT_TRUE(files().make_private_dir(dir.string()).has_value());
  EXPECT_EQ(mode_of(dir), perms::owner_all);
  // Something already there is left as it is.
  std::filesystem::permissions(dir, perms::owner_all | perms::group_read | perms::group_exec);
  ASSERT_TRUE(files().make_private_dir(dir.string()).has_value());
  EXPECT_EQ(mode_of(dir), perms::owner_all | perms::group_read | perms::group_exec);

  const auto log = dir / "gateway.log";
  EXPECT_FALSE(files().truncate(log.string()).has_value());  // a missing file is not created
  EXPECT_FALSE(files().exists(log.string()));
  ASSERT_TRUE(files().ensure_appendable(log.string()).has_value());
  EXPECT_EQ(read_text(log), "");
  write_text(log, "kept");
  ASSERT_TRUE(files().ensure_appendable(log.string()).has_value());
  EXPECT_EQ(read_text(log), "kept");
  ASSERT_TRUE(files().truncate(log.string()).has_value());
  EXPECT_EQ(read_text(log), "");
  EXPECT_FALSE(files().ensure_appendable((dir / "no/such/folder").string()).has_value());
}

}  // namespace
}  // namespace tarnwick::platform
