// The removal of OpenClaw from the settings page, in the real window: the
// real OpenClaw laid out as the one-click install puts it into the user's npm
// prefix (its package a link to the peers' copy), removed by the real
// uninstall, after which the dashboard offers the setup again instead of a
// start button that can only fail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The removal stops the gateway through OpenClaw first: it takes the port.
class UninstallOnPort18789 : public ::testing::Test {};

TEST_F(UninstallOnPort18789, TheDashboardOffersTheSetupAgainOnceOpenClawIsRemoved) {
  WindowPortLock lock;
  TARNWICK_REQUIRE_PEERS(peers);
  const fs::path openclaw_package = fs::canonical(peers.openclaw_bin).parent_path();
  fs::path launcher;
  WindowSession s("uninstall", {"PATH=" + peers.node_bin_dir.string() + ":/usr/bin:/bin"}, [&](const fs::path& home) {
    const fs::path prefix = home / ".npm-global";
    const fs::path project = prefix / "lib/tarnwick-openclaw";
    fs::create_directories(project / "node_modules");
    fs::create_directory_symlink(openclaw_package, project / "node_modules/openclaw");
    fs::create_directories(prefix / "bin");
    launcher = prefix / "bin/openclaw";
    fs::create_symlink(project / "node_modules/openclaw/openclaw.mjs", launcher);
    write_text(home / ".openclaw/openclaw.json", R"({"update": {"checkOnStart": false}})");
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  // OpenClaw is found: the dashboard, not the setup.
  ASSERT_TRUE(open_page(s, "dashboard", 30s));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=dashboard]')", 60s)) << page_report(s);

  ASSERT_TRUE(open_page(s, "settings", 30s));
  click(s, "[data-testid=settings-uninstall]");
  click(s, "[data-testid=settings-uninstall-confirm]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=settings-uninstall-result]')", 180s))
      << page_report(s);
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=settings-uninstall-result]').dataset.success"),
            "true")
      << page_report(s);
  // Said once: the removal script's own lines, which say it again, are not shown.
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=settings-uninstall-result]').textContent"),
            "OpenClaw 已成功卸载！");
  EXPECT_FALSE(fs::exists(fs::symlink_status(launcher)));
  EXPECT_TRUE(fs::exists(peers.openclaw_bin));  // the peers' copy is untouched
  screenshot(s, "uninstall-result.png");
  close_with_escape(s, "[data-testid=settings-uninstall-dialog]");

  // Back on the dashboard the setup is offered again.
  ASSERT_TRUE(open_page(s, "dashboard", 30s));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=setup-wizard]')", 30s)) << page_report(s);
  EXPECT_EQ(s.execute("return !!document.querySelector('[data-testid=dashboard]')"), false);
  ASSERT_TRUE(s.wait_for(
      "return document.querySelector('[data-testid=wizard-env-openclaw]')?.dataset.state === 'waiting'", 60s))
      << page_report(s);
  screenshot(s, "uninstall-dashboard-offers-setup.png");
}

}  // namespace
}  // namespace tarnwick::testing
