// What the page says of the real gateway while it changes is what is so, in
// Chinese: a start from the dashboard reads as starting (its button waits)
// until the gateway runs, and a deploy on the channels page reads as a
// restart in the sidebar, never as a core that is off; the channels page
// counts as active only the channels that listen in a running gateway; a
// failed connection test shows the reason its probe gave.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// From now on, every text the sidebar's status card and the dashboard's state
// badge show, in order, each once in a row.
void record_states(WindowSession& s) {
  s.execute(R"JS(
    const seen = { sidebar: [], badge: [], startEnabledWhileStarting: false };
    window.__states = seen;
    const note = (list, text) => { if (text && list[list.length - 1] !== text) list.push(text); };
    const look = () => {
      note(seen.sidebar, document.querySelector('[data-testid=status-card-text]')?.textContent);
      const badge = document.querySelector('[data-testid=service-state]');
      note(seen.badge, badge?.textContent);
      const start = document.querySelector('[data-testid=action-start]');
      if (badge?.dataset.state === 'starting' && start && !start.disabled) seen.startEnabledWhileStarting = true;
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    look();
  )JS");
}

TEST(GatewayStatesOnPort18789, StartAndRestartReadAsSuchAndTheChannelsCountWhatListens) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  TARNWICK_REQUIRE_PEERS(peers);
  // Telegram set up with a proxy on a closed loopback port (nothing leaves the
  // machine); Discord switched on but without its token.
  WindowSession s("gateway-states", {"PATH=" + peers.path_value()}, [&](const fs::path& home) {
    link_openclaw(home, peers);
    write_text(
        home / ".openclaw/openclaw.json",
        gateway_with_a_cut_off_telegram('g', "123456:tarnwick-states", {{"discord", {{"enabled", true}}}}).dump(2));
  });
  struct EndedAtExit {
    fs::path home;
    ~EndedAtExit() { end_processes_with_home(home); }
  } gateway_ended{s.home()};
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));

  // The gateway is stopped: no channel listens.
  ASSERT_TRUE(open_page(s, "channels", 30s));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=channel-node-count]')", 20s)) << page_report(s);
  EXPECT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=channel-node-count]').textContent === "
                 "'0 个活跃节点'",
                 10s))
      << text_of(s, "[data-testid=channel-node-count]");

  // A start from the dashboard reads as one until the gateway runs.
  ASSERT_TRUE(open_page(s, "dashboard", 30s));
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=service-state]')?.dataset.state === 'stopped'", 20s))
      << page_report(s);
  record_states(s);
  click(s, "[data-testid=action-start]");
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=service-state]').dataset.state === 'running'", 180s))
      << page_report(s);
  Json seen = s.execute("return window.__states");
  EXPECT_EQ(seen["badge"], Json::array({"已停止", "启动中", "运行中"})) << seen.dump();
  EXPECT_EQ(seen["sidebar"], Json::array({"核心暂未启动", "正在启动…", "推理端已就绪"})) << seen.dump();
  EXPECT_EQ(seen["startEnabledWhileStarting"], false);
  screenshot(s, "gateway-states-started.png");

  // Running: Telegram listens, Discord (no token) does not.
  ASSERT_TRUE(open_page(s, "channels", 30s));
  EXPECT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=channel-node-count]')?.textContent === "
                 "'1 个活跃节点'",
                 20s))
      << text_of(s, "[data-testid=channel-node-count]");

  // Its test fails at the closed proxy: the probe's reason is shown.
  click(s, "[data-channel=telegram]");
  click(s, "[data-tab=overview]");
  click(s, "[data-testid=channel-test]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=channel-test-result]')", 120s))
      << page_report(s);
  const std::string reason = text_of(s, "[data-testid=channel-test-reason]");
  EXPECT_EQ(reason.rfind("原因：", 0), 0U) << reason;
  EXPECT_NE(reason.find("探测失败"), std::string::npos) << reason;
  screenshot(s, "gateway-states-test-reason.png");

  // Deploy and restart: the sidebar says a restart is under way until it runs again.
  record_states(s);
  click(s, "[data-testid=channel-save]");
  ASSERT_TRUE(s.wait_for("return window.__states.sidebar.includes('正在重启…')", 30s))
      << s.execute("return window.__states").dump();
  ASSERT_TRUE(
      s.wait_for("return window.__states.sidebar[window.__states.sidebar.length - 1] === '推理端已就绪' && "
                 "!document.querySelector('[data-testid=status-card][data-change]')",
                 240s))
      << s.execute("return window.__states").dump();
  seen = s.execute("return window.__states");
  EXPECT_EQ(seen["sidebar"], Json::array({"推理端已就绪", "正在重启…", "推理端已就绪"})) << seen.dump();
  screenshot(s, "gateway-states-restarted.png");

  EnvFor own_home("HOME", s.home().string());
  EnvFor own_path("PATH", (s.home() / ".npm-global/bin").string() + ":" + peers.path_value());
  AppDispatcher app;
  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick::testing
