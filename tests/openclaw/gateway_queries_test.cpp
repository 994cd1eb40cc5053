// The OpenClaw process queries against the real command line (no gateway).
#include <gtest/gtest.h>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

using testing::install_peers;
using testing::ScratchHome;

TEST(GatewayQueries, VersionAndInstallStateOfTheRealCommandLine) {
  TARNWICK_REQUIRE_PEERS(peers);
  ScratchHome home;
  testing::AppDispatcher invoke;
  ::setenv("PATH", "/usr/bin:/bin", 1);  // no OpenClaw anywhere
  EXPECT_EQ(invoke("check_openclaw_installed"), CommandReply(Json(false)));
  EXPECT_EQ(invoke("get_openclaw_version"), CommandReply(Json(nullptr)));

  install_peers(home, peers);
  EXPECT_EQ(invoke("check_openclaw_installed"), CommandReply(Json(true)));
  const auto version = invoke("get_openclaw_version");
  ASSERT_TRUE(version.has_value() && version->is_string()) << (version ? version->dump() : version.error());
  const auto text = version->get<std::string>();
  EXPECT_TRUE(text.starts_with("OpenClaw 2026.3.13")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  // Port 18790 is asked through `openclaw health`, which fails with no gateway up.
  EXPECT_EQ(invoke("check_port_in_use", {{"port", 18790}}), CommandReply(Json(false)));
}

}  // namespace
}  // namespace tarnwick
