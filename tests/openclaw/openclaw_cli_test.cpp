// The runners and the locator against the real OpenClaw command line.
#include <gtest/gtest.h>

#include "home/paths.h"
#include "shell/runners.h"
#include "support/scratch.h"

namespace tarnwick {

using home::find_openclaw;
using shell::node_version;
using shell::run_openclaw;

namespace {

using testing::install_peers;
using testing::ScratchHome;

// The locator is expected to give the bare name "openclaw" rather than a full path once
// install_peers has set up the scratch home.
TEST(OpenClawCli, FindsThePeerAndRunsIt) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  EXPECT_EQ(find_openclaw(), std::optional<std::string>("openclaw"));
  const auto version = run_openclaw({"--version"});
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_TRUE(version->starts_with("OpenClaw 2026.3.13")) << *version;
  EXPECT_TRUE(version->ends_with("\n"));  // untrimmed
  const auto node = node_version();
  ASSERT_TRUE(node.has_value()) << node.error();
  // Only the "v2" prefix is checked, so any Node.js release from v20 to v29 passes.
  EXPECT_TRUE(node->starts_with("v2")) << *node;
}

TEST(OpenClawCli, ArgumentsWithSpecialCharactersReachOpenClawUnchanged) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  // The value mixes an ampersand, quotes, a variable reference, a newline and non-ASCII text; any
  // shell between the runner and OpenClaw would split or expand it, and the lookup below would
  // miss.
  const std::string value = "a&b \"c\" $HOME\nline2 回复 OK";
  ASSERT_TRUE(run_openclaw({"config", "set", "agents.defaults.workspace", value}).has_value());
  const auto got = run_openclaw({"config", "get", "agents.defaults.workspace"});
  ASSERT_TRUE(got.has_value()) << got.error();
  // Only containment is checked, so extra text around the value in the output does not fail the
  // test.
  EXPECT_NE(got->find(value), std::string::npos) << *got;
}

TEST(OpenClawCli, AFailingCommandReportsWhatOpenClawPrinted) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  install_peers(home, peers);
  const auto r = run_openclaw({"no-such-subcommand-tarnwick"});
  ASSERT_FALSE(r.has_value());
  // A non-empty error shows that the failed run's output reached the caller.
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace tarnwick
