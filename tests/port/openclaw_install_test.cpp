// The one-click OpenClaw install, update and removal for real: the pinned
// release from the npm registry into a scratch npm prefix, with npm unable to
// run git. In the port tests because update and removal first run
// `openclaw gateway stop`, which ends whatever gateway serves port 18789.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "environment/environment.h"
#include "environment/installers.h"
#include "home/paths.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/scratch.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string cache_of_real_home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) + "/.npm" : std::string();
}

TEST(OpenClawInstall, ThePinnedReleaseComesFromTheRegistryWithoutGitThenUpdatesAndGoes) {
  testing::PortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  TARNWICK_REQUIRE_PEERS(peers);
  // npm's download cache of the machine (it saves fetching the tarballs again;
  // the registry is still asked), taken before HOME moves.
  const std::string cache = cache_of_real_home();
  testing::ScratchHome home;
  const fs::path prefix = home.path() / "prefix";
  // npm's git is a stand-in that notes every call and fails, as on a machine
  // without git (the children's PATH always ends in /usr/bin, where Debian has one).
  const fs::path git = home.path() / "no-git/git";
  testing::write_text(git, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls.txt\"\nexit 127\n");
  fs::permissions(git, fs::perms::owner_all);
  testing::EnvFor npm_git("npm_config_git", git.string());
  testing::EnvFor npm_prefix("npm_config_prefix", prefix.string());
  testing::EnvFor npm_cache("npm_config_cache", cache);
  // What the cache holds is taken as it is, and the registry is asked only for
  // what it lacks: the set-up installed this release from the same cache, and
  // the registry's answers have been seen to differ from one request to the
  // next (one named no version of a dependency that the one before had listed).
  testing::EnvFor npm_offline("npm_config_prefer_offline", "true");
  ::setenv("PATH", (peers.node_bin_dir.string() + ":/usr/bin:/bin").c_str(), 1);

  const environment::InstallResult installed = environment::install_openclaw();
  ASSERT_TRUE(installed.success) << installed.message << "\n" << installed.error.value_or("");
  EXPECT_TRUE(installed.message.starts_with("OpenClaw 安装成功！")) << installed.message;
  EXPECT_EQ(home::find_openclaw(), (prefix / "bin/openclaw").string());
  const auto version = environment::installed_openclaw_version();
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->starts_with("OpenClaw 2026.3.13")) << *version;
  const fs::path project = prefix / "lib/tarnwick-openclaw";
  EXPECT_NE(testing::read_text(project / "node_modules/libsignal/package.json").find("\"version\": \"2.0.1\""),
            std::string::npos);
  EXPECT_FALSE(fs::exists(git.parent_path() / "calls.txt")) << testing::read_text(git.parent_path() / "calls.txt");

  const environment::InstallResult updated = environment::update_openclaw();
  ASSERT_TRUE(updated.success) << updated.message << "\n" << updated.error.value_or("");
  EXPECT_TRUE(updated.message.starts_with("OpenClaw 已更新！")) << updated.message;
  EXPECT_TRUE(environment::installed_openclaw_version().value_or("").starts_with("OpenClaw 2026.3.13"));

  const environment::InstallResult removed = environment::uninstall_openclaw();
  ASSERT_TRUE(removed.success) << removed.message << "\n" << removed.error.value_or("");
  EXPECT_FALSE(fs::exists(project));
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix / "bin/openclaw")));
  EXPECT_EQ(home::find_openclaw(), std::nullopt);
  EXPECT_FALSE(fs::exists(git.parent_path() / "calls.txt")) << testing::read_text(git.parent_path() / "calls.txt");
}

}  // namespace
}  // namespace tarnwick
