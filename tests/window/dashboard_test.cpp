// The dashboard and the setup wizard in the real window: a first run from
// nothing through the one-click install (against stand-ins of npm and
// OpenClaw), and the real gateway started, watched, diagnosed and stopped.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/scratch.h"
#include "support/standin_tools.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t k_gateway_port = 18789;

bool gateway_port_open() { return platform::connect_loopback(k_gateway_port, 200ms).has_value(); }

std::string state_of(WindowSession& s, const std::string& testid) {
  const Json t = s.execute(
      "const e = document.querySelector(`[data-testid=\"${arguments[0]}\"]`); return e ? e.dataset.state : null",
      Json::array({testid}));
  return t.is_string() ? t.get<std::string>() : std::string("<none>");
}

bool shows(WindowSession& s, const std::string& testid, std::chrono::milliseconds timeout = 10s) {
  return s.wait_for("return !!document.querySelector('[data-testid=\"" + testid + "\"]')", timeout);
}

// An action tile is disabled while another action runs: wait for it first.
void click_action(WindowSession& s, const std::string& action) {
  const std::string css = "[data-testid=action-" + action + "]";
  ASSERT_TRUE(s.wait_for("const b = document.querySelector('" + css + "'); return !!b && !b.disabled", 30s)) << action;
  click(s, css);
}

// The toasts' texts, oldest first.
std::string toasts(WindowSession& s) {
  return s.execute("return [...document.querySelectorAll('[data-toast-type]')].map(t => t.textContent).join(' | ')")
      .get<std::string>();
}

// A first run: Node.js 24 on the PATH, no OpenClaw anywhere. npm's stand-in
// reports a global prefix the user cannot write, so OpenClaw's small project
// goes into ~/.npm-global, where npm "installs" a stand-in `openclaw` into the
// project's node_modules (only inside the scratch home: anywhere else it
// refuses, so no test can write into the machine's folders).
TEST(SetupWizardWindow, InstallsOpenClawAndItsConfigurationThenShowsTheDashboard) {
  TARNWICK_REQUIRE_PEERS(peers);
  StandinTools tools;
  const std::string openclaw = R"SH(
case "$1" in
  --version) echo "OpenClaw 2026.3.13 (stand-in)" ;;
  config) echo "Updated $3. Restart the gateway to apply." ;;
  *) exit 0 ;;
esac)SH";
  tools.add("npm",
            "case \"$1\" in\n"
            "  config) echo /proc/tarnwick-foreign-prefix ;;\n"
            "  view) echo '\"2026.3.13\"' ;;\n"
            "  install)\n"
            "    case \"$PWD\" in \"$HOME\"/*) ;; *) echo \"npm stand-in: not in $HOME\" >&2; exit 1 ;; esac\n"
            "    mkdir -p node_modules/openclaw\n"
            "    cp \"$STANDIN_BIN/openclaw-package\" node_modules/openclaw/openclaw.mjs\n"
            "    echo 'added 1 package in 1s' ;;\n"
            "esac");
  // What npm "installs": a logged stand-in kept out of the PATH until then.
  tools.add("openclaw-package", openclaw);
  const std::string path = tools.bin().string() + ":" + peers.node_bin_dir.string() + ":/usr/bin:/bin";
  WindowSession s("wizard", {"PATH=" + path});
  ASSERT_TRUE(shows(s, "frame", 15s));

  ASSERT_TRUE(s.wait_for("return document.querySelector('[data-testid=setup-wizard]')?.dataset.state === 'ready'", 15s))
      << text_of(s, "[data-testid=page-area]");
  EXPECT_FALSE(shows(s, "service-status-card", 0ms));
  EXPECT_TRUE(text_of(s, "[data-testid=wizard-env-node-value]").starts_with("v24."))
      << text_of(s, "[data-testid=wizard-env-node-value]");
  EXPECT_EQ(state_of(s, "wizard-env-node"), "ok");
  EXPECT_EQ(text_of(s, "[data-testid=wizard-env-openclaw-value]"), "等待一键安装");
  EXPECT_EQ(text_of(s, "[data-testid=wizard-platform]"), "操作平台: linux");
  s.save_screenshot("wizard.png");

  click(s, "[data-testid=wizard-install]");
  ASSERT_TRUE(shows(s, "wizard-finished", 30s)) << text_of(s, "[data-testid=setup-wizard]") << "\n" << toasts(s);
  s.save_screenshot("wizard-finished.png");
  // Two seconds later the frame checks again, finds OpenClaw and shows the dashboard.
  ASSERT_TRUE(shows(s, "service-status-card", 15s)) << text_of(s, "[data-testid=page-area]");
  EXPECT_FALSE(shows(s, "setup-wizard", 0ms));

  // The project in the user's prefix pins the release, and its command is linked into the prefix's bin.
  const std::filesystem::path user_prefix = s.home() / ".npm-global";
  bool installed = false;
  for (const auto& call : tools.calls("npm")) {
    installed = installed || call == std::vector<std::string>{"install", "--no-audit", "--no-fund"};
  }
  EXPECT_TRUE(installed);
  const std::string manifest = read_text(user_prefix / "lib" / "tarnwick-openclaw" / "package.json");
  EXPECT_NE(manifest.find("\"openclaw\":\"2026.3.13\""), std::string::npos) << manifest;
  EXPECT_EQ(std::filesystem::read_symlink(user_prefix / "bin" / "openclaw"),
            user_prefix / "lib" / "tarnwick-openclaw" / "node_modules" / "openclaw" / "openclaw.mjs");
  // The first configuration ran the installed OpenClaw.
  bool configured = false;
  for (const auto& call : tools.calls("openclaw-package")) {
    configured = configured || call == std::vector<std::string>{"config", "set", "gateway.mode", "local"};
  }
  EXPECT_TRUE(configured);
  end_processes_with_home(s.home());
}

// The pinned OpenClaw, reached through a folder of our own on the PATH.
class DashboardOnPort18789 : public OpenClawWindowTest {
 protected:
  void SetUp() override {
    peers = find_peers();
    OpenClawWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(gateway_port_open()) << "port 18789 is taken by a program these tests did not start";
    std::filesystem::create_directories(bin.path());
    std::filesystem::create_symlink(peers->openclaw_bin, bin.path() / "openclaw");
    std::filesystem::create_symlink(peers->node_bin_dir / "node", bin.path() / "node");
    // The update check asks npm, which must not reach the registry.
    testing::write_text(bin.path() / "npm",
                        "#!/bin/sh\n[ \"$1\" = view ] && { echo '\"2026.3.13\"'; exit 0; }\nexit 1\n");
    std::filesystem::permissions(bin.path() / "npm", std::filesystem::perms::owner_all);
    s = std::make_unique<WindowSession>("dashboard",
                                        std::vector<std::string>{"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
    // Configure the window's home for a local gateway on the loopback address.
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    const char* old_path = std::getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    ::setenv("HOME", s->home().c_str(), 1);
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    const auto err = configure_gateway();
    ::setenv("HOME", saved_home.c_str(), 1);
    ::setenv("PATH", saved_path.c_str(), 1);
    ASSERT_FALSE(err.has_value()) << *err;
  }
  void TearDown() override {
    if (s) end_processes_with_home(s->home());
    s.reset();
  }

  // A folder of links that the window finds Node.js and OpenClaw through.
  struct Folder {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("tarnwick-dash-bin-" + std::to_string(::getpid()));
    ~Folder() { std::filesystem::remove_all(p); }
    const std::filesystem::path& path() const { return p; }
  } bin;
  WindowPortLock lock;
  std::unique_ptr<WindowSession> s;
};

TEST_F(DashboardOnPort18789, StartsWatchesDiagnosesAndStopsTheRealGateway) {
  ASSERT_TRUE(shows(*s, "frame", 15s));
  ASSERT_TRUE(shows(*s, "service-status-card", 20s)) << text_of(*s, "[data-testid=page-area]");
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=service-state]').dataset.state === 'stopped'", 10s));
  EXPECT_EQ(text_of(*s, "[data-testid=tile-pid-value]"), "---");
  ASSERT_TRUE(shows(*s, "action-start"));

  click_action(*s, "start");
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=service-state]').dataset.state === 'running'", 70s))
      << toasts(*s);
  EXPECT_TRUE(gateway_port_open());
  const std::string pid = text_of(*s, "[data-testid=tile-pid-value]");
  EXPECT_EQ(pid, std::to_string(platform::first_listening_pid(k_gateway_port).value_or(0))) << pid;
  EXPECT_EQ(text_of(*s, "[data-testid=tile-port-value]"), "18789");
  EXPECT_NE(text_of(*s, "[data-testid=tile-memory-value]"), "--");

  // The console shows the gateway's own log lines.
  click(*s, "[data-testid=console-header]");
  ASSERT_TRUE(
      s->wait_for("return [...document.querySelectorAll('[data-testid=console-line]')].some(l => "
                  "l.textContent.includes('listening on ws://'))",
                  15s))
      << text_of(*s, "[data-testid=engine-console]");
  EXPECT_NE(text_of(*s, "[data-testid=console-line-count]"), "0 行");
  // Let the page come to rest (entry animations, the console opening) before the picture.
  s->wait_for(
      "return document.getAnimations().every((a) => a.playState !== 'running' || "
      "a.effect?.getTiming().iterations === Infinity)",
      5s);
  s->save_screenshot("dashboard-running.png");

  // Diagnose: the doctor's checks, OpenClaw's own last.
  click_action(*s, "diagnose");
  ASSERT_TRUE(shows(*s, "doctor-results", 60s)) << toasts(*s);
  const Json names =
      s->execute("return [...document.querySelectorAll('[data-testid=doctor-check-name]')].map(e => e.textContent)");
  EXPECT_EQ(names, Json::array({"OpenClaw 安装", "Node.js", "配置文件", "环境变量", "OpenClaw Doctor"}));
  // OpenClaw's report as findings, the serious first; its output folded away
  // without banner, frame or colour codes.
  const Json levels = s->execute(
      "return [...document.querySelectorAll('[data-testid=doctor-results] [data-testid=doctor-finding]')].map(e => "
      "e.dataset.level)");
  EXPECT_FALSE(levels.empty()) << text_of(*s, "[data-testid=doctor-results]");
  const auto rank = [](const Json& level) { return level == "critical" ? 0 : level == "warning" ? 1 : 2; };
  for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_LE(rank(levels[i - 1]), rank(levels[i])) << levels.dump();
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=doctor-raw]').open"), false);
  const std::string shown = text_of(*s, "[data-testid=doctor-results]");
  for (const char* frame : {"█", "│", "╮", "╯", "\x1b"}) EXPECT_EQ(shown.find(frame), std::string::npos) << frame;
  s->save_screenshot("dashboard-diagnosis.png");
  s->post("element/" + find_element(*s, "body") + "/value", {{"text", "\xEE\x80\x8C"}});  // Escape (U+E00C)
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-testid=doctor-results]')", 5s));
  // The focus is back on the button that opened the dialog.
  EXPECT_TRUE(
      s->wait_for("return document.activeElement === document.querySelector('[data-testid=action-diagnose]')", 5s))
      << s->execute("return document.activeElement.outerHTML.slice(0, 120)").dump();

  click_action(*s, "stop");
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=service-state]').dataset.state === 'stopped'", 30s))
      << toasts(*s);
  EXPECT_FALSE(gateway_port_open());

  // OpenClaw gone from the PATH: the start fails its checks, and the user is told.
  std::filesystem::remove(bin.path() / "openclaw");
  click_action(*s, "start");
  ASSERT_TRUE(
      s->wait_for("return [...document.querySelectorAll('[data-toast-type]')]"
                  ".some(t => t.textContent.includes('启动前检查失败: 找不到 openclaw 命令'))",
                  10s))
      << toasts(*s);
  EXPECT_NE(toasts(*s).find("启动失败: 启动前检查失败: "), std::string::npos) << toasts(*s);
}

}  // namespace
}  // namespace tarnwick::testing
