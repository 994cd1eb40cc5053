/*
 * Tests the path helpers against a scratch home. The agent home's files must follow HOME, and the
 * gateway token must fall back for every configured value that is not a non-empty string. The
 * agent command must be found in npm's folders before PATH, and the extended PATH must keep the
 * inherited entries first.
 */
#include "home/paths.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace tarnwick::home {
namespace {

using testing::ScratchHome;
using testing::write_text;

TEST(Paths, AgentHomeFollowsHome) {
  ScratchHome home;
  EXPECT_EQ(openclaw_dir(), home.path().string() + "/.openclaw");
  EXPECT_EQ(env_file_path(), home.path().string() + "/.openclaw/env");
  EXPECT_EQ(config_file_path(), home.path().string() + "/.openclaw/openclaw.json");
}

TEST(Paths, GatewayTokenFallsBackUnlessANonEmptyStringIsConfigured) {
  ScratchHome home;
  const auto file = home.agent_home() / "openclaw.json";
  const std::string fallback = fallback_gateway_token();
  // Pins the default the test build carries when no environment override is set.
  EXPECT_EQ(fallback, "harbor-relay-default-passkey");
  struct Case {
    std::optional<std::string> text;
    std::string want;
  };
  // Only a non-empty string at gateway.auth.token counts, so blanks are kept. Empty strings, null,
  // numbers, a wrong shape, truncated JSON, a byte-order mark and a non-object root all fall back.
  const Case cases[] = {
      {std::nullopt, fallback},
      {R"({"gateway":{"auth":{"token":"abc"}}})", "abc"},
      {R"({"gateway":{"auth":{"token":"   "}}})", "   "},
      {R"({"gateway":{"auth":{"token":""}}})", fallback},
      {R"({"gateway":{"auth":{"token":null}}})", fallback},
      {R"({"gateway":{"auth":{"token":42}}})", fallback},
      {R"({"gateway":{"auth":"token"}})", fallback},
      {R"({"gateway":)", fallback},
      {"\xEF\xBB\xBF{\"gateway\":{\"auth\":{\"token\":\"abc\"}}}", fallback},
      {"[1,2]", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<missing>"));
    // Removed first so the missing-file case starts clean.
    std::filesystem::remove(file);
    if (c.text) write_text(file, *c.text);
    EXPECT_EQ(gateway_token(), c.want);
  }
}

TEST(Paths, FindsOpenClawInNpmsFoldersBeforeThePath) {
  ScratchHome home;
  const auto path_dir = home.path() / "on-path";
  write_text(path_dir / "openclaw", "#!/bin/sh\n");
  std::filesystem::permissions(path_dir / "openclaw", std::filesystem::perms(0755));
  ::setenv("PATH", (path_dir.string() + ":/usr/bin:/bin").c_str(), 1);
  ::unsetenv("npm_config_prefix");
  ::unsetenv("NPM_CONFIG_PREFIX");
  // With no npm prefix and no .npm-global file yet, only PATH finds the command, giving the bare
  // name.
  EXPECT_EQ(find_openclaw(), std::optional<std::string>("openclaw"));

  const auto npm_global = home.path() / ".npm-global/bin/openclaw";
  // An empty file is enough because find_openclaw checks existence only.
  write_text(npm_global, "");  // any file or folder there counts
  EXPECT_EQ(find_openclaw(), npm_global.string());

  // The .npmrc prefix is searched before ~/.npm-global, so custom/bin/openclaw wins even though it
  // is a directory.
  write_text(home.path() / ".npmrc", "; comment\nprefix = ~/custom\n");
  std::filesystem::create_directories(home.path() / "custom/bin/openclaw");
  EXPECT_EQ(find_openclaw(), (home.path() / "custom/bin/openclaw").string());

  ::setenv("PATH", "/nonexistent", 1);
  std::filesystem::remove_all(home.path() / ".npm-global");
  std::filesystem::remove_all(home.path() / "custom");
  // Skipped where a system folder holds the command, since those folders are always searched.
  if (!std::filesystem::exists("/usr/local/bin/openclaw") && !std::filesystem::exists("/usr/bin/openclaw")) {
    EXPECT_EQ(find_openclaw(), std::nullopt);
  }
}

TEST(Paths, ExtendedPathPutsTheInheritedPathFirstAndTheNodeFoldersAfter) {
  ScratchHome home;
  ::unsetenv("npm_config_prefix");
  ::unsetenv("NPM_CONFIG_PREFIX");
  const std::string h = home.path().string();
  // nvm's folders newest first, by version number rather than by name.
  for (const char* v : {"v20.19.0", "v24.1.0", "v9.11.2", "v22.12.0"}) {
    std::filesystem::create_directories(home.path() / ".nvm/versions/node" / v / "bin");
  }
  const std::string nvm = h + "/.nvm/versions/node/";
  const std::string folders = "/usr/bin:/usr/local/bin:" + nvm + "v24.1.0/bin:" + nvm + "v22.12.0/bin:" + nvm +
                              "v20.19.0/bin:" + nvm + "v9.11.2/bin:" + h + "/.volta/bin:" + h + "/.local/bin";
  ::setenv("PATH", "/opt/x:/bin", 1);
  // No npm prefix entry appears, because both npm variables are unset and the home has no .npmrc.
  EXPECT_EQ(extended_path(), "/opt/x:/bin:" + h + "/.npm-global/bin:" + folders);
  ::setenv("PATH", "", 1);
  // An empty inherited PATH adds nothing, so the list starts at ~/.npm-global/bin.
  EXPECT_EQ(extended_path(), h + "/.npm-global/bin:" + folders);
  ::setenv("npm_config_prefix", "/opt/npm", 1);
  // A set prefix puts its bin folder ahead of ~/.npm-global/bin.
  EXPECT_TRUE(extended_path().starts_with("/opt/npm/bin:" + h + "/.npm-global/bin:/usr/bin:"));
  ::unsetenv("npm_config_prefix");
}

}  // namespace
}  // namespace tarnwick::home
