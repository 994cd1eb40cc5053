/*
 * Drives real_file_system() against a scratch home folder and checks what lands on disk:
 * whole-file replacement through a ".tw-" temporary renamed over the target, the sweep that
 * removes temporaries no writer holds, the refusal of FIFOs, devices, folders, oversized files and
 * paths holding a nul byte, link handling with and without following, file modes, offset reads,
 * streamed files, renames and tree removal. Expected folder contents are compared as sorted name
 * lists from names_in. Tests that must kill a writer or filter system calls do so in a forked
 * child, so the test process keeps working locks and survives.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>

#include "platform/process.h"
#include "support/deadline.h"
#include "support/scratch.h"
#include "support/text_edit.h"
#include "util/try.h"

namespace tarnwick::platform {
namespace {

using std::filesystem::perms;
using tarnwick::testing::edit_text;
using tarnwick::testing::make_fifo;
using tarnwick::testing::read_text;
using tarnwick::testing::ScratchHome;
using tarnwick::testing::write_text;

// Follows links, as std::filesystem::status does, and gives std::filesystem::perms;
// FileSystem::mode_of instead gives a number and nullopt for anything that is not a regular file.
perms mode_of(const std::filesystem::path& p) { return std::filesystem::status(p).permissions(); }

// Sorted so that results compare against literal lists in any directory order; "." sorts before
// letters, so a ".tw-" temporary comes before "file.json".
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The error of a call that must fail within a second.
std::optional<SysError> error_within_a_second(std::function<std::expected<void, SysError>()> call) {
  // An empty r leaves the result empty, so the callers' ASSERT_TRUE on it fails; a call that
  // succeeds also fails the test.
  const auto r = tarnwick::testing::within_a_second(std::move(call));
  if (!r) return std::nullopt;
  if (r->has_value()) {
    ADD_FAILURE() << "succeeded";
    return std::nullopt;
  }
  return r->error();
}

// A process id that no longer runs.
pid_t dead_pid() {
  // Once waited on, the pid names no running process, so a temporary whose name carries it counts
  // as left by a process that is gone.
  auto child = spawn({.program = "true"});
  EXPECT_TRUE(child.has_value());
  static_cast<void>(wait_child(child->pid));
  return child->pid;
}

// before_rename runs after the temporary is fully written, chmodded and fsynced but before
// renameat2, so exiting there keeps the old file and leaves a 1 MiB temporary whose flock ends
// with the child.
TEST(RealFileSystemDeathTest, ADeathBetweenWriteAndRenameLeavesTheOldFileWholeAndTheNextWriteCleansUp) {
  // The child forks from here, so that it writes into this test's scratch home.
  ::testing::FLAGS_gtest_death_test_style = "fast";
  ScratchHome home;
  const std::string path = (home.path() / "deep/folder/file.json").string();
  ASSERT_TRUE(real_file_system().write_file_with_parents(path, "old contents", {}).has_value());
  EXPECT_EXIT(
      {
        ReplaceOptions die;
        die.before_rename = [] { std::_Exit(7); };
        static_cast<void>(real_file_system().write_file_with_parents(path, std::string(1 << 20, 'x'), die));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(read_text(path), "old contents");
  const auto folder = home.path() / "deep/folder";
  ASSERT_EQ(names_in(folder).size(), 2u);  // the dead writer's temporary, a whole copy
  // front() picks the temporary because ".tw-…" sorts before "file.json".
  const std::string temporary = names_in(folder).front();
  EXPECT_TRUE(temporary.starts_with(".tw-")) << temporary;

  // Of the temporaries beside the file only those that no writer holds go, in
  // the form of today (for any file of the folder: a killed writer's backup
  // under a name used once, whatever pid its name gives); those of earlier
  // versions, which held none, when the process their name gives no longer
  // runs. Other files stay. A writer that ended but was not reaped yet runs no
  // more either.
  const std::string dead = std::to_string(dead_pid());
  // The child exits at once and is not waited on until after the next write, so the sweep runs
  // while it is a zombie; the loop waits until /proc shows state Z, and stops early if kill
  // reports the pid gone.
  const pid_t zombie = ::fork();
  ASSERT_GE(zombie, 0);
  if (zombie == 0) ::_exit(0);
  while (::kill(zombie, 0) == 0 &&
         read_text("/proc/" + std::to_string(zombie) + "/stat").find(") Z ") == std::string::npos) {
    std::this_thread::yield();
  }
  // The dash at index 12 ends the hash, so this keeps the 13 characters ".tw-<8 hex>-" of the
  // temporary left by the killed writer.
  const std::string prefix = temporary.substr(0, temporary.find('-', 4) + 1);
  // Expected fates: the current form goes when unlocked whatever pid it names (1, dead, zombie,
  // and the other file's 8-hex "0badcafe" name); "file.json.tmp-1-77" stays since pid 1 runs; the
  // dead pid's "file.json.tmp-" goes; "other.json.tmp-" stays because only this file's old prefix
  // is matched; ".tw-0000-" stays, its dash not being at index 12.
  for (const std::string& name :
       std::vector<std::string>{prefix + "1-abcdef", "file.json.tmp-1-77", "file.json.tmp-" + dead + "-12",
                                prefix + dead + "-a1b2c3", "other.json.tmp-" + dead + "-5", ".tw-0000-" + dead + "-x",
                                ".tw-0badcafe-" + dead + "-q1w2e3", prefix + std::to_string(zombie) + "-z1z2z3"}) {
    write_text(folder / name, "copy");
  }
  // A writer at work, whose name gives a pid that means nothing here (a writer
  // in another PID namespace): it holds its temporary's flock.
  write_text(folder / (prefix + dead + "-h0ld3n"), "copy");
  // A read-only descriptor can take the flock; flock locks belong to the open file description, so
  // remove_if_left's own open gets EWOULDBLOCK from LOCK_NB even within this process.
  const int held = ::open((folder / (prefix + dead + "-h0ld3n")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // This write sweeps before it makes its own temporary, then renames it, so only the killed
  // writer's and the prepared leftovers meet the sweep.
  ASSERT_TRUE(real_file_system().write_file_with_parents(path, "new contents", {}).has_value());
  int status = 0;
  // Reaped only now, after the sweep has seen it as a zombie.
  ASSERT_EQ(::waitpid(zombie, &status, 0), zombie);
  EXPECT_EQ(read_text(path), "new contents");
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{".tw-0000-" + dead + "-x", prefix + dead + "-h0ld3n", "file.json",
                                      "file.json.tmp-1-77", "other.json.tmp-" + dead + "-5"}));
  // Let go, it is left for good: the next write removes it.
  ::close(held);
  ASSERT_TRUE(real_file_system().write_file_with_parents(path, "newer contents", {}).has_value());
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{".tw-0000-" + dead + "-x", "file.json", "file.json.tmp-1-77",
                                                        "other.json.tmp-" + dead + "-5"}));
}

// The hook puts a non-empty folder at the target, so renameat2 of a file over it fails and
// put_in_place unlinks the temporary; "doc.json" is then that folder alone.
TEST(RealFileSystem, AFailedRenameLeavesNoTemporaryAndLongLegalNamesFit) {
  ScratchHome home;
  const auto target = home.path() / "doc.json";
  ReplaceOptions block;
  block.before_rename = [&] { write_text(target / "inside", "x"); };  // a full folder where the file goes
  const auto r = real_file_system().write_file_with_parents(target.string(), "contents", block);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{"doc.json"});

  // The temporary name does not grow with the target's: ".tw-", eight hex digits, a dash, the pid,
  // a dash and six random characters stay far below the 255-byte name limit for this 250-byte
  // name.
  const auto long_name = home.path() / std::string(250, 'n');
  ASSERT_TRUE(real_file_system().write_file_with_parents(long_name.string(), "fits", {}).has_value());
  EXPECT_EQ(read_text(long_name), "fits");
}

// Each call must fail fast and name the path: reads open with O_NONBLOCK and refuse after fstat;
// writing calls stat first, since a non-blocking write open of a FIFO without reader fails with
// ENXIO before any check; devices open and are refused before any read.
TEST(RealFileSystem, WhatIsNotARegularFileIsRefusedAtOnceNamingThePath) {
  ScratchHome home;
  const auto fifo = home.path() / "openclaw.json";
  make_fifo(fifo);
  const auto link = home.path() / "link";
  std::filesystem::create_symlink(fifo, link);
  struct Case {
    const char* what;
    std::string path;
    std::function<std::expected<void, SysError>(const std::string&)> call;
  };
  const auto read = [](const std::string& p) -> std::expected<void, SysError> {
    TW_TRY(r, real_file_system().read(p));
    return {};
  };
  const auto open = [](const std::string& p) -> std::expected<void, SysError> {
    TW_TRY(r, real_file_system().open_readable(p));
    return {};
  };
  const auto truncate = [](const std::string& p) { return real_file_system().truncate(p); };
  const auto append = [](const std::string& p) { return real_file_system().ensure_appendable(p); };
  const auto replace = [](const std::string& p) { return real_file_system().write_file_with_parents(p, "x", {}); };
  const Case cases[] = {
      {"read a FIFO without writer", fifo.string(), read}, {"open a FIFO for reading at offsets", fifo.string(), open},
      {"truncate a FIFO", fifo.string(), truncate},        {"append to a FIFO", fifo.string(), append},
      {"replace a FIFO", fifo.string(), replace},          {"replace through a link to a FIFO", link.string(), replace},
      {"read a device without end", "/dev/zero", read},    {"read a random device", "/dev/urandom", read},
      {"open a device at offsets", "/dev/zero", open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto error = error_within_a_second([&] { return c.call(c.path); });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->text.find(c.path), std::string::npos) << error->text;
    EXPECT_NE(error->text.find("not a regular file"), std::string::npos) << error->text;
  }
  // Refusals leave both the FIFO and the link in place.
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(std::filesystem::symlink_status(link).type(), std::filesystem::file_type::symlink);
}

TEST(RealFileSystem, ReadsAboveTheCapAreRefused) {
  ScratchHome home;
  const auto big = home.path() / "big.json";
  write_text(big, "");
  // read_whole compares st_size with the cap before reading, so the file never has to be read; the
  // text expects the cap shifted right by 20 bits to give 64.
  std::filesystem::resize_file(big, k_max_read_size + 1);  // sparse: no time, no disk
  const auto error = error_within_a_second([&]() -> std::expected<void, SysError> {
    TW_TRY(r, real_file_system().read(big.string()));
    return {};
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, EFBIG);
  EXPECT_EQ(error->text, big.string() + ": larger than 64 MB");

  const auto small = home.path() / "small";
  write_text(small, "12345");
  // The cap is inclusive: 5 bytes pass a cap of 5, and a cap of 4 gives EFBIG.
  EXPECT_EQ(real_file_system().read(small.string(), 5), "12345");
  EXPECT_EQ(real_file_system().read(small.string(), 4).error().code, EFBIG);
}

// Through c_str the path would end at "cut.json"; holds_nul refuses before any system call, so
// nothing appears beside the kept file.
TEST(RealFileSystem, PathsHoldingNulAreRefusedNotCut) {
  ScratchHome home;
  const std::string cut = (home.path() / "cut.json").string();
  const std::string path = cut + std::string(1, '\0') + ".txt";
  write_text(home.path() / "cut.json.keep", "");
  const auto replaced = real_file_system().write_file_with_parents(path, "x", {});
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().text, "nul byte found in provided data");
  EXPECT_FALSE(real_file_system().read(path).has_value());
  EXPECT_FALSE(real_file_system().make_private_dir(path).has_value());
  EXPECT_FALSE(real_file_system().exists(path));
  EXPECT_FALSE(edit_text(path, [](const auto&) { return std::string("x"); }, {}).has_value());
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{"cut.json.keep"});
}

// A relative link resolves against its own folder (agent/../dotfiles), a chain is followed link by
// link, and a dangling one writes the file it names; the rename lands on the resolved path, so
// each link stays a link.
TEST(RealFileSystem, ReplacingThroughSymbolicLinksWritesTheirTarget) {
  ScratchHome home;
  const auto real = home.path() / "dotfiles/openclaw.json";
  write_text(real, "old");
  std::filesystem::permissions(real, perms::owner_read | perms::owner_write | perms::group_read);
  std::filesystem::create_directories(home.path() / "agent");
  const auto relative = home.path() / "agent/openclaw.json";
  std::filesystem::create_symlink("../dotfiles/openclaw.json", relative);
  const auto chained = home.path() / "export.json";
  std::filesystem::create_symlink(relative, chained);
  const auto dangling = home.path() / "later.json";
  std::filesystem::create_symlink(home.path() / "dotfiles/new.json", dangling);

  for (const auto& [link, target, text] : {std::tuple{relative, real, "one"}, std::tuple{chained, real, "two"},
                                           std::tuple{dangling, home.path() / "dotfiles/new.json", "three"}}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(real_file_system().write_file_with_parents(link.string(), text, {0600, {}}).has_value());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text(target), text);
  }
  // The existing target keeps its 0640 mode although new files are to get 0600; new.json, created
  // through the dangling link, gets 0600.
  EXPECT_EQ(mode_of(real), perms::owner_read | perms::owner_write | perms::group_read);
  // No temporary is left beside the targets.
  EXPECT_EQ(names_in(home.path() / "dotfiles"), (std::vector<std::string>{"new.json", "openclaw.json"}));
}

TEST(RealFileSystem, WritesThatNeverFollowALinkNorReplaceWhatIsThere) {
  ScratchHome home;
  const auto outside = home.path() / "outside/key.json";
  const auto link = home.path() / "ours/key.json";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(outside, link);  // dangling

  // What is there, told without following the link.
  auto seen = real_file_system().entry(link.string());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->kind, EntryKind::link);
  // A missing parent gives ENOENT and a file as parent ENOTDIR; entry reports both as missing
  // rather than as errors.
  EXPECT_EQ(real_file_system().entry((home.path() / "none").string())->kind, EntryKind::missing);
  EXPECT_EQ(real_file_system().entry((home.path() / "none/deeper").string())->kind, EntryKind::missing);
  EXPECT_EQ(real_file_system().entry(home.path().string())->kind, EntryKind::folder);
  // Where a write through the link lands, and that the unlinked read refuses it.
  EXPECT_EQ(real_file_system().written_path(link.string()).value(),
            std::filesystem::weakly_canonical(outside).string());
  write_text(outside, "secret elsewhere");
  // O_NOFOLLOW makes the open of the link fail with ELOOP even though its target now exists;
  // set_mode opens the same way and fails too.
  EXPECT_EQ(real_file_system().read_unlinked(link.string(), 1024).error().code, ELOOP);
  EXPECT_FALSE(real_file_system().set_mode(link.string(), 0600).has_value());
  std::filesystem::remove(outside);

  // Replacing without following: the link itself is replaced.
  ReplaceOptions own;
  own.new_file_mode = 0600;
  own.force_mode = true;
  own.follow_links = false;
  // With follow_links off, lstat sees the link, so neither check_regular nor the old mode applies
  // and the rename replaces the link itself.
  ASSERT_TRUE(real_file_system().write_file_with_parents(link.string(), "key", own).has_value());
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_text(link), "key");
  EXPECT_EQ(mode_of(link), perms::owner_read | perms::owner_write);
  std::filesystem::permissions(link, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  // fchmod on the opened regular file narrows 0644 to 0600.
  ASSERT_TRUE(real_file_system().set_mode(link.string(), 0600).has_value());
  EXPECT_EQ(mode_of(link), perms::owner_read | perms::owner_write);
  EXPECT_EQ(real_file_system().read_unlinked(link.string(), 1024).value(), "key");

  // A new file only where nothing is, a dangling link counting as something.
  const auto fresh = home.path() / "ours/fresh.bak";
  // write_new refuses after lstat with EEXIST, and RENAME_NOREPLACE refuses anything that appears
  // between that check and the rename.
  ASSERT_TRUE(real_file_system().write_new(fresh.string(), "first", 0600).has_value());
  EXPECT_EQ(real_file_system().write_new(fresh.string(), "second", 0600).error().code, EEXIST);
  EXPECT_EQ(read_text(fresh), "first");
  EXPECT_EQ(mode_of(fresh), perms::owner_read | perms::owner_write);
  const auto trap = home.path() / "ours/trap.bak";
  std::filesystem::create_symlink(outside, trap);
  // lstat sees the dangling link, so the file it names is never created.
  EXPECT_EQ(real_file_system().write_new(trap.string(), "x", 0600).error().code, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(outside));

  // A temporary copy beside a document, under the writers' temporary name.
  const auto doc = home.path() / "ours/doc.json";
  std::string copy_path;
  {
    // The copy keeps its temporary's descriptor and flock, so sweeps leave it while it lives; it
    // is made 0600.
    auto copy = real_file_system().write_temporary(doc.string(), "copy");
    ASSERT_TRUE(copy.has_value());
    copy_path = copy->path();
    EXPECT_EQ(std::filesystem::path(copy_path).parent_path(), doc.parent_path());
    EXPECT_TRUE(std::filesystem::path(copy_path).filename().string().starts_with(".tw-")) << copy_path;
    EXPECT_EQ(read_text(copy_path), "copy");
    EXPECT_EQ(mode_of(copy_path), perms::owner_read | perms::owner_write);
  }  // its end removes it
  // Its destructor unlinks the file before closing the descriptor.
  EXPECT_FALSE(std::filesystem::exists(copy_path));
  // Neither write_new nor write_temporary leaves a temporary behind.
  EXPECT_EQ(names_in(doc.parent_path()), (std::vector<std::string>{"fresh.bak", "key.json", "trap.bak"}));
}

TEST(RealFileSystem, AnEditSeesTheCurrentContentsAndMayLeaveTheFileAlone) {
  ScratchHome home;
  const std::string path = (home.path() / "jobs.json").string();
  std::vector<std::optional<std::string>> seen;
  // The edit gets nullopt while the file is missing and the current text after that; the third
  // edit returns nullopt and does not record, which is why seen holds two entries.
  const auto append = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
    seen.push_back(current);
    return current.value_or("") + "+";
  };
  ASSERT_TRUE(edit_text(path, append, {0600, {}}).has_value());
  ASSERT_TRUE(edit_text(path, append, {0600, {}}).has_value());
  ASSERT_TRUE(edit_text(path, [](const auto&) { return std::optional<std::string>(); }, {}).has_value());
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "+"}));
  EXPECT_EQ(read_text(path), "++");
  EXPECT_EQ(mode_of(path), perms::owner_read | perms::owner_write);

  // The lock is taken again by the thread that holds it; another thread waits.
  std::atomic<bool> other_done = false;
  std::thread other;
  {
    // The lock held here lets this thread's edit through, while the other thread's edit waits
    // until outer ends; 100 ms gives it time to finish if it did not wait.
    DocumentLock outer(path);
    ASSERT_TRUE(edit_text(path, append, {}).has_value());
    other = std::thread([&] {
      static_cast<void>(edit_text(path, append, {}));
      other_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(other_done);
  }
  other.join();
  // Two plus, one from the nested edit, one from the other thread once the lock is gone.
  EXPECT_EQ(read_text(path), "++++");
  // OpenClaw locks a session index by creating "<path>.lock" and waits while it
  // exists: our lock leaves that name free.
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
}

// Makes every later flock of this process fail with ENOLCK, as on a file
// system that keeps no locks. False where the kernel refuses the filter.
bool refuse_flock() {
  // Loads the system-call number; for flock the jump falls to the next statement and returns
  // ENOLCK, for any other number it skips one statement and allows the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // Without no_new_privs an unprivileged process may not install a seccomp filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(RealFileSystem, AnEditWhoseLockIsRefusedChangesNothingAndSaysWhy) {
  ScratchHome home;
  const std::string path = (home.path() / "jobs.json").string();
  // The lock file whose path the refusal must name.
  const std::string lock_path = DocumentLock::document_lock_path(path, home.path().string());
  // In a child of its own: the filter cannot be taken off again.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Exit code 2 means the filter was refused, 1 an unmet expectation, 0 all met.
  if (child == 0) {
    if (!refuse_flock()) ::_exit(2);
    bool changed = false;
    const auto r = edit_text(path,
                             [&](const auto&) {
                               changed = true;
                               return std::optional<std::string>("x");
                             },
                             {});
    // The message must start with its own text, the lock path and a colon, and end with ENOLCK's
    // text.
    const bool reported =
        !r && r.error().ends_with(sys_error(ENOLCK).text) && r.error().starts_with("无法加锁 " + lock_path + ": ");
    bool nested_reported = false;
    {
      DocumentLock outer(path);
      DocumentLock inner(path);
      // A nested lock on the same document does not count as held when the outer one failed, and
      // it reports the same ENOLCK.
      nested_reported = !outer.held() && !inner.held() && inner.held().error().code == ENOLCK;
    }
    ::_exit(reported && !changed && nested_reported && !real_file_system().exists(path) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the kernel takes no system-call filter here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an edit went on without its lock, or did not say why";
  // The same edit here, where locks work, is done.
  ASSERT_TRUE(edit_text(path, [](const auto&) { return std::optional<std::string>("x"); }, {}).has_value());
  EXPECT_EQ(read_text(path), "x");
}

// The existing 0640 file keeps its mode over the 0600 for new files; the new file in the new
// folder gets 0600.
TEST(RealFileSystem, ReplacingKeepsAnExistingModeGivesANewOneItsOwnAndReportsFolderErrors) {
  ScratchHome home;
  const auto existing = home.path() / "f";
  write_text(existing, "x");
  std::filesystem::permissions(existing, perms::owner_read | perms::owner_write | perms::group_read);
  ASSERT_TRUE(real_file_system().write_file_with_parents(existing.string(), "y", {0600, {}}).has_value());
  EXPECT_EQ(mode_of(existing), perms::owner_read | perms::owner_write | perms::group_read);
  EXPECT_EQ(read_text(existing), "y");

  const auto fresh = home.path() / "new/secret";
  ASSERT_TRUE(real_file_system().write_file_with_parents(fresh.string(), "s", {0600, {}}).has_value());
  EXPECT_EQ(mode_of(fresh), perms::owner_read | perms::owner_write);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh.parent_path()), {}), 1);

  // A file where a folder should be.
  const auto r = real_file_system().write_file_with_parents((existing / "child").string(), "z", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("(os error"), std::string::npos);
}

TEST(RealFileSystem, ReadsWholeFilesAndTellsWhatExists) {
  ScratchHome home;
  const auto file = home.path() / "a.txt";
  // 200003 bytes take four 64 KiB reads: three full ones of 65536 and one of 3395.
  write_text(file, std::string(200000, 'x') + "end");  // more than one read's buffer
  EXPECT_EQ(real_file_system().read(file.string()), std::string(200000, 'x') + "end");
  const auto missing = real_file_system().read((home.path() / "missing").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);

  std::filesystem::create_symlink(home.path() / "gone", home.path() / "dangling");
  struct Case {
    std::filesystem::path path;
    bool want;
  };
  const Case cases[] = {
      {file, true},
      {home.path(), true},
      {home.path() / "missing", false},
      {home.path() / "dangling", false},
      {file / "below", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // exists uses stat, so the dangling link counts as missing and a path below a file fails with
    // ENOTDIR.
    EXPECT_EQ(real_file_system().exists(c.path.string()), c.want);
  }
}

TEST(RealFileSystem, StampsTellFileVersionsApartAndModesAreToldForRegularFilesOnly) {
  ScratchHome home;
  const auto file = home.path() / "t.jsonl";
  write_text(file, "one\n");
  const auto first = real_file_system().stamp(file.string());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 4u);
  // Same size, but the nanosecond mtime changes, so the stamps differ.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const auto older = real_file_system().stamp(file.string());
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(older->size, 4u);
  EXPECT_NE(*older, *first);  // same size, another time
  write_text(file, "one\ntwo\n");
  EXPECT_EQ(real_file_system().stamp(file.string())->size, 8u);
  std::filesystem::create_symlink(file, home.path() / "link");
  // stamp follows links, so the link gives the file's own stamp, device and inode included.
  EXPECT_EQ(real_file_system().stamp((home.path() / "link").string()), real_file_system().stamp(file.string()));
  for (const auto& other : {home.path(), home.path() / "missing"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(real_file_system().stamp(other.string()), std::nullopt);
    EXPECT_EQ(real_file_system().mode_of(other.string()), std::nullopt);
  }

  std::filesystem::permissions(file, perms::owner_all | perms::group_read | perms::others_exec);
  // 0741 is owner_all (0700), group_read (040) and others_exec (001).
  EXPECT_EQ(real_file_system().mode_of(file.string()), 0741u);
  EXPECT_EQ(real_file_system().mode_of((home.path() / "link").string()), 0741u);
}

TEST(RealFileSystem, ReadsAtOffsetsUpToTheEndAndRefusesFolders) {
  ScratchHome home;
  const auto file = home.path() / "log";
  write_text(file, "0123456789");
  auto opened = real_file_system().open_readable(file.string());
  ASSERT_TRUE(opened.has_value());
  auto& f = **opened;
  EXPECT_EQ(f.size(), 10U);
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::string want;
  };
  // pread returns 0 at the end, so a read past it gives what there was ("89"), one at or beyond
  // the end gives "", and length 0 never calls pread.
  const Case cases[] = {{0, 3, "012"}, {7, 3, "789"}, {8, 5, "89"}, {10, 1, ""}, {20, 4, ""}, {4, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(f.read_at(c.offset, c.length), c.want);
  }
  // A folder opens read-only; the fstat in open_regular then gives EISDIR.
  const auto folder = real_file_system().open_readable(home.path().string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().code, EISDIR);
  EXPECT_EQ(real_file_system().open_readable((home.path() / "missing").string()).error().code, ENOENT);
}

TEST(RealFileSystem, MakesPrivateFoldersTruncatesAndPreparesFilesForAppending) {
  ScratchHome home;
  const auto dir = home.path() / "parent/agent";
  // Creates parent and agent, each 0700.
  ASSERT_TRUE(real_file_system().make_private_dir(dir.string()).has_value());
  EXPECT_EQ(mode_of(dir), perms::owner_all);
  // Something already there is left as it is.
  std::filesystem::permissions(dir, perms::owner_all | perms::group_read | perms::group_exec);
  ASSERT_TRUE(real_file_system().make_private_dir(dir.string()).has_value());
  EXPECT_EQ(mode_of(dir), perms::owner_all | perms::group_read | perms::group_exec);

  const auto log = dir / "gateway.log";
  // truncate opens without O_CREAT, so a missing file gives ENOENT.
  EXPECT_FALSE(real_file_system().truncate(log.string()).has_value());  // a missing file is not created
  EXPECT_FALSE(real_file_system().exists(log.string()));
  ASSERT_TRUE(real_file_system().ensure_appendable(log.string()).has_value());
  EXPECT_EQ(read_text(log), "");
  // A log may hold secrets: it is the owner's only, one made readable to others too.
  EXPECT_EQ(mode_of(log), perms::owner_read | perms::owner_write);
  write_text(log, "kept");
  std::filesystem::permissions(log, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  // Group and other bits are cleared and the owner's kept: 0644 becomes 0600, and the contents
  // stay.
  ASSERT_TRUE(real_file_system().ensure_appendable(log.string()).has_value());
  EXPECT_EQ(read_text(log), "kept");
  EXPECT_EQ(mode_of(log), perms::owner_read | perms::owner_write);
  ASSERT_TRUE(real_file_system().truncate(log.string()).has_value());
  EXPECT_EQ(read_text(log), "");
  // ensure_appendable makes no folders, so a missing parent fails the open.
  EXPECT_FALSE(real_file_system().ensure_appendable((dir / "no/such/folder").string()).has_value());
}

TEST(RealFileSystem, StreamedFilesAreOwnerOnlyUntilFinishedAndRenamesReplaceInOneStep) {
  ScratchHome home;
  const auto part = home.path() / ".part";
  const auto target = home.path() / "program";
  write_text(target, "old");
  const mode_t old_umask = ::umask(0077);  // the mode asked for holds whatever the umask
  // O_CREAT with 0600 under umask 0077 still gives 0600; the 0755 asked for applies only at
  // finish, through fchmod, which no umask touches.
  auto created = real_file_system().create_new(part.string(), 0755);
  ::umask(old_umask);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  auto& out = **created;
  const std::string big(300000, 'x');
  ASSERT_TRUE(out.write("head:").has_value());
  ASSERT_TRUE(out.write(big).has_value());
  EXPECT_EQ(mode_of(part), perms::owner_read | perms::owner_write);
  ASSERT_TRUE(out.finish().has_value());
  EXPECT_EQ(real_file_system().mode_of(part.string()), 0755u);
  // finish closed the descriptor, so write reports EBADF.
  EXPECT_FALSE(out.write("late").has_value());
  EXPECT_EQ(read_text(part), "head:" + big);

  // Nothing already at the name is taken over, a link (even a dangling one) included.
  std::filesystem::create_symlink(home.path() / "elsewhere", home.path() / "dangling");
  for (const auto& taken : {target, home.path() / "dangling"}) {
    SCOPED_TRACE(taken);
    // O_CREAT with O_EXCL fails with EEXIST on an existing file and on any link, dangling ones
    // too, without creating what the link names.
    const auto again = real_file_system().create_new(taken.string(), 0644);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, EEXIST);
  }
  EXPECT_FALSE(real_file_system().exists((home.path() / "elsewhere").string()));
  EXPECT_EQ(read_text(target), "old");

  ASSERT_TRUE(real_file_system().rename(part.string(), target.string()).has_value());
  EXPECT_EQ(read_text(target), "head:" + big);
  EXPECT_FALSE(real_file_system().exists(part.string()));
  // The first rename moved part away, so a second finds nothing to move.
  EXPECT_EQ(real_file_system().rename(part.string(), target.string()).error().code, ENOENT);
  // A link at the new name is replaced itself; what it named stays.
  write_text(part, "new");
  write_text(home.path() / "named", "named");
  std::filesystem::create_symlink(home.path() / "named", home.path() / "link");
  // rename replaces the link at the destination, not the file it names.
  ASSERT_TRUE(real_file_system().rename(part.string(), (home.path() / "link").string()).has_value());
  EXPECT_FALSE(std::filesystem::is_symlink(home.path() / "link"));
  EXPECT_EQ(read_text(home.path() / "link"), "new");
  EXPECT_EQ(read_text(home.path() / "named"), "named");
}

TEST(RealFileSystem, RemovesFolderTreesAndLinksWithoutFollowingThem) {
  ScratchHome home;
  const auto outside = home.path() / "outside";
  write_text(outside / "keep.txt", "keep");
  const auto tree = home.path() / "tree";
  write_text(tree / "a.txt", "a");
  write_text(tree / "deep/er/b.txt", "b");
  std::filesystem::create_directory_symlink(outside, tree / "deep/link");
  std::filesystem::create_directory_symlink(outside, home.path() / "link");
  write_text(home.path() / "file", "f");

  // Anything but a folder is refused and left.
  struct Case {
    std::filesystem::path path;
    int code;
  };
  // remove_tree uses lstat, so a link to a folder is not a folder (ENOTDIR), and a missing path
  // fails with ENOENT from lstat.
  const Case cases[] = {
      {home.path() / "link", ENOTDIR}, {home.path() / "file", ENOTDIR}, {home.path() / "missing", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = real_file_system().remove_tree(c.path.string());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(home.path() / "link"));
  EXPECT_EQ(read_text(home.path() / "file"), "f");

  // The link inside the tree is removed as a link; the folder it named keeps its file.
  ASSERT_TRUE(real_file_system().remove_tree(tree.string()).has_value());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree)));
  EXPECT_EQ(read_text(outside / "keep.txt"), "keep");
  // A link to a folder goes as a file does; the folder stays.
  ASSERT_TRUE(real_file_system().remove_file((home.path() / "link").string()).has_value());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home.path() / "link")));
  EXPECT_EQ(read_text(outside / "keep.txt"), "keep");
}

}  // namespace
}  // namespace tarnwick::platform
