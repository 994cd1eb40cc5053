// The notices in the real window, in Chinese at 900 x 600: two skill installs
// that fail for want of a network (their notices stay until closed) and a
// failed settings save. The stack stays small (the newest notice and the
// count of the others), covers neither the settings page's own error nor a
// control of the page, and while a dialog is open stands at its foot, over
// none of its controls; what stays until closed still stays. The skills
// registry is a closed port on 127.0.0.1, so nothing leaves the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "support/skill_registry.h"
#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string k_notice = "[role=status][data-toast-type]";

// The controls (and what the page marked to be left in view) some part of
// which (the centre or a point near a corner) lies under a notice; `scope`
// is where to look.
Json covered_by_notices(WindowSession& s, const std::string& scope) {
  return s.execute(R"JS(
    const stack = document.querySelector('[data-testid=toast-stack]');
    const scope = document.querySelector(arguments[0]);
    if (!stack || !scope) return ['no ' + (stack ? arguments[0] : 'stack')];
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    const css = 'button, a[href], input, select, textarea, [role=button], [role=tab], [role=switch], [data-notice-avoid]';
    return [...scope.querySelectorAll(css)]
      .filter((el) => !stack.contains(el))
      .filter((el) => {
        const r = el.getBoundingClientRect();
        if (r.width < 1 || r.height < 1) return false;
        // Only the points a user could see: inside the window and every box that clips it.
        const boxes = [];
        for (let x = el.parentElement; x; x = x.parentElement) {
          if (getComputedStyle(x).overflow !== 'visible') boxes.push(x.getBoundingClientRect());
        }
        const points = [[(r.left + r.right) / 2, (r.top + r.bottom) / 2], [r.left + 3, r.top + 3], [r.right - 3, r.top + 3],
                        [r.left + 3, r.bottom - 3], [r.right - 3, r.bottom - 3]]
          .filter(([x, y]) => x >= 0 && y >= 0 && x < vw && y < vh)
          .filter(([x, y]) => boxes.every((b) => x >= b.left && x < b.right && y >= b.top && y < b.bottom));
        return points.some(([x, y]) => stack.contains(document.elementFromPoint(x, y)));
      })
      .map((el) => el.dataset.testid || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30) || el.tagName);
  )JS",
                   Json::array({scope}));
}

// The notice cards drawn, and the count of the others as the stack says it.
Json stack_state(WindowSession& s) {
  return s.execute(R"JS(
    const stack = document.querySelector('[data-testid=toast-stack]');
    const cards = [...document.querySelectorAll(arguments[0])].filter((c) => getComputedStyle(c).opacity === '1');
    const more = document.querySelector('[data-testid=toast-more]');
    return { cards: cards.map((c) => c.querySelector('p').textContent), more: more ? more.textContent : null,
             in_dialog: !!stack?.closest('[role=dialog]') };
  )JS",
                   Json::array({k_notice}));
}

// Waits until the stack, at rest, shows one notice holding `text` and the
// count `more` (nothing: no count).
bool stack_reads(WindowSession& s, const std::string& text, const Json& more,
                 std::chrono::milliseconds timeout = 120s) {
  return s.wait_for(R"JS(
    const cards = [...document.querySelectorAll(arguments[0])];
    const more = document.querySelector('[data-testid=toast-more]');
    return cards.length === 1 && getComputedStyle(cards[0]).opacity === '1' && cards[0].textContent.includes(arguments[1]) &&
           (more ? more.textContent : null) === arguments[2] &&
           document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);
  )JS",
                    timeout, Json::array({k_notice, text, more}));
}

void install_by_command(WindowSession& s, const std::string& name) {
  type_into(s, "[data-testid=skill-command-input]", name, true);
  click(s, "[data-testid=skill-command-install]");
}

TEST(NoticeStackWindow, NoticesStaySmallAndCoverNeitherThePagesErrorNorADialogsControls) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  const int closed = free_loopback_port();
  WindowSession s("notice-stack",
                  {"CLAWHUB_REGISTRY=http://127.0.0.1:" + std::to_string(closed), "CLAWHUB_DISABLE_TELEMETRY=1"},
                  [&](const fs::path& home) {
                    fs::create_directories(home / ".local/bin");
                    fs::create_symlink(peers.node_bin_dir / "node", home / ".local/bin/node");
                    link_clawhub(home, clawhub);
                    write_text(home / ".openclaw/openclaw.json", "{}\n");
                  });
  WindowSize size(s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 60s));
  ASSERT_TRUE(show_debug_pages(s));
  close_notices(s);

  // Two installs fail while their dialog is open: the notices stand at its
  // foot, over none of its controls, the newest with the count of the other.
  ASSERT_TRUE(open_page(s, "skills", 30s));
  click(s, "[data-testid=skills-command-install]");
  install_by_command(s, "note-taker");
  ASSERT_TRUE(stack_reads(s, "技能 note-taker 安装失败", nullptr)) << page_report(s);
  install_by_command(s, "road-atlas");
  ASSERT_TRUE(stack_reads(s, "技能 road-atlas 安装失败", "还有 1 条通知")) << page_report(s);
  EXPECT_EQ(stack_state(s)["in_dialog"], true);
  EXPECT_EQ(covered_by_notices(s, "[role=dialog]"), Json::array());
  screenshot(s, "notice-stack-command-dialog-900x600.png");
  close_with_escape(s);

  // A failed save on the settings page: three notices, one shown; the page's
  // own error and its controls stay in view.
  ASSERT_TRUE(open_page(s, "settings", 30s));
  type_into(s, "#setting-compaction-floor", "100", true);
  click(s, "[data-testid=settings-save]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=settings-save-error]')", 60s))
      << page_report(s);
  ASSERT_TRUE(stack_reads(s, "设置保存失败", "还有 2 条通知", 10s)) << stack_state(s).dump();
  EXPECT_EQ(covered_by_notices(s, "body"), Json::array()) << stack_state(s).dump();
  screenshot(s, "notice-stack-settings-900x600.png");

  // The save's notice leaves by itself; the failed installs stay.
  ASSERT_TRUE(stack_reads(s, "技能 road-atlas 安装失败", "还有 1 条通知", 15s)) << stack_state(s).dump();
  EXPECT_EQ(covered_by_notices(s, "body"), Json::array()) << stack_state(s).dump();

  // In the budget dialog they stand at its foot again; its corner × and
  // every other control are free.
  ASSERT_TRUE(open_page(s, "cost", 30s));
  click(s, "[data-testid=open-budget]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-dialog]')"));
  ASSERT_TRUE(stack_reads(s, "技能 road-atlas 安装失败", "还有 1 条通知", 10s)) << stack_state(s).dump();
  EXPECT_EQ(stack_state(s)["in_dialog"], true);
  EXPECT_EQ(covered_by_notices(s, "[role=dialog]"), Json::array());
  screenshot(s, "notice-stack-budget-dialog-900x600.png");
  close_with_escape(s);

  // The count opens the whole list, newest first; each closes on its button.
  click(s, "[data-testid=toast-more]");
  ASSERT_TRUE(
      s.wait_for("const cards = [...document.querySelectorAll(arguments[0])]; return cards.length === 2 && "
                 "cards.every((c) => getComputedStyle(c).opacity === '1')",
                 10s, Json::array({k_notice})));
  const Json all = stack_state(s);
  ASSERT_EQ(all["cards"].size(), 2u) << all.dump();
  EXPECT_NE(all["cards"][0].get<std::string>().find("road-atlas"), std::string::npos) << all.dump();
  EXPECT_NE(all["cards"][1].get<std::string>().find("note-taker"), std::string::npos) << all.dump();
  close_notices(s);
  EXPECT_EQ(s.execute("return document.querySelectorAll(arguments[0]).length", Json::array({k_notice})), 0);
}

}  // namespace
}  // namespace tarnwick::testing
