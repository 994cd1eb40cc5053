// The window's start-up in the real window: what the page shell draws on its
// own, the first paint while other hosts cannot be reached, and every page
// opening in turn (the pages and their texts are chunks loaded on first use).
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "platform/environment.h"
#include "platform/process.h"
#include "support/black_hole_proxy.h"
#include "support/scratch.h"
#include "window/harness.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

TEST(PageShell, DrawsTheSplashBeforeAnyScriptRuns) {
  WindowSession s("page-shell");
  ASSERT_TRUE(s.wait_for("return document.readyState === 'complete'", 15s));
  // The shell alone: the page's own document, fetched and put in place of the
  // running one with its scripts taken out (the policy allows no frames, so it
  // cannot be shown in one with scripts switched off).
  s.execute(R"JS(
    fetch('/index.html').then((r) => r.text()).then((html) => {
      const shell = new DOMParser().parseFromString(html, 'text/html');
      shell.querySelectorAll('script').forEach((e) => e.remove());
      document.documentElement.replaceChild(document.importNode(shell.head, true), document.head);
      document.documentElement.replaceChild(document.importNode(shell.body, true), document.body);
      document.body.dataset.shellOnly = 'yes';
    });
  )JS");
  ASSERT_TRUE(s.wait_for(R"JS(
    return document.body.dataset.shellOnly === 'yes' && !!document.querySelector('.shell-splash-logo svg');
  )JS"));
  const Json seen = s.execute(R"JS(
    const d = document;
    const splash = d.querySelector('#root > [data-testid=splash]');
    const logo = d.querySelector('.shell-splash-logo');
    const box = logo.getBoundingClientRect();
    const at = d.elementFromPoint(600, 400);
    return {
      kind: splash.dataset.splash,
      rootChildren: d.getElementById('root').children.length,
      text: d.querySelector('.shell-splash-text').textContent,
      textHeight: Math.round(d.querySelector('.shell-splash-text').getBoundingClientRect().height),
      box: [Math.round(box.width), Math.round(box.height), Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)],
      gradient: getComputedStyle(logo).backgroundImage.startsWith('linear-gradient'),
      logo: (() => {
        const mark = d.querySelector('.shell-splash-logo svg');
        const drawn = mark.getBoundingClientRect();
        return [Math.round(drawn.width), Math.round(mark.getBBox().height), getComputedStyle(mark).color,
                mark.getAttribute('aria-label')];
      })(),
      atCentre: at && (at === logo || logo.contains(at)),
    };
  )JS");
  // Without its script the shell's own splash is there, alone.
  EXPECT_EQ(seen["kind"], "shell");
  EXPECT_EQ(seen["rootChildren"], 1);
  EXPECT_EQ(seen["text"], "加载中");
  // A 6 rem orange square in the middle of the window, its logo drawn.
  EXPECT_EQ(seen["box"][0], 96);
  EXPECT_EQ(seen["box"][1], 96);
  EXPECT_NEAR(seen["box"][2].get<int>(), 600, 1);
  // Raised by half the gap and the text's line, whichever font has drawn the
  // line so far (the fallback's line is lower than the embedded font's).
  const int raised = (24 + seen["textHeight"].get<int>()) / 2;  // whole pixels
  EXPECT_NEAR(seen["box"][3].get<int>(), 400 - raised, 2);
  EXPECT_EQ(seen["gradient"], true);
  // Its 4 rem claw, drawn in white in the page (no image of its own to load).
  EXPECT_EQ(seen["logo"], Json::array({64, 88, "rgb(255, 255, 255)", "Tarnwick"}));
  EXPECT_EQ(seen["atCentre"], true);
  s.save_screenshot("page-shell-splash.png");
}

// Other hosts answer nothing at all (a filtering firewall): the page still
// paints, because it waits for no outside request; it makes none. (A request
// to such a host would hold the paint for a minute; how fast the paint comes is
// measured by the start-up benchmark.)
TEST(StartUp, PaintsWhileOtherHostsNeverAnswer) {
  BlackHoleProxy proxy;
  WindowSession s("black-hole", {"http_proxy=" + proxy.url(), "https_proxy=" + proxy.url()});
  ASSERT_TRUE(s.wait_for("return performance.getEntriesByName('first-contentful-paint').length > 0", 15s))
      << "nothing was painted";
  const double painted =
      s.execute("return performance.getEntriesByName('first-contentful-paint')[0].startTime").get<double>();
  EXPECT_LT(painted, 15000.0) << "first contentful paint, ms after the navigation began";
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  EXPECT_TRUE(s.wait_for("return document.fonts.status === 'loaded'", 5s));
  s.save_screenshot("black-hole-frame.png");
  EXPECT_EQ(proxy.connections(), 0) << "the start-up asked another host for something";
}

// A program that ends before its inspector listens is named as such at once:
// a driver asked for a session would go on trying to reach it until its
// request timed out, and say nothing of why.
TEST(WindowHarness, NamesAProgramThatEndsBeforeItsInspectorListens) {
  const auto started = std::chrono::steady_clock::now();
  std::string why;
  try {
    EnvFor program("TARNWICK_BINARY", "false");
    WindowSession s("ends-at-once");
  } catch (const std::exception& e) {
    why = e.what();
  }
  EXPECT_NE(why.find("the program ended before its inspector listened"), std::string::npos) << why;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// Without a display the window cannot open: the program stops at once, saying
// that running it failed and the toolkit's reason, with a failing status.
TEST(StartUp, WithoutADisplayStopsSayingThatRunningFailed) {
  ScratchHome home;
  const auto program = platform::get_env("TARNWICK_BINARY");
  ASSERT_TRUE(program.has_value());
  const auto r = platform::run_captured(
      {*program, {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"TARNWICK_LOG", "off"}}});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->status.code, 101) << r->err;
  EXPECT_EQ(r->err, "运行应用程序失败: cannot open display\n");
  EXPECT_EQ(r->out, "");
}

TEST(Pages, EveryPageOpensInTurnUnderItsHeader) {
  const std::map<std::string, std::string> titles = {
      {"dashboard", "仪表盘"},  {"chat", "智能对话"}, {"skills", "技能管理"},   {"scheduled", "定时任务"},
      {"cost", "成本预算"},     {"ai", "AI 模型"},    {"channels", "渠道配置"}, {"testing", "系统测试"},
      {"showcase", "组件预览"}, {"logs", "运行日志"}, {"settings", "系统设置"}};
  WindowSession s("every-page");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  ASSERT_TRUE(show_debug_pages(s));
  const std::vector<std::string> pages = sidebar_pages(s);
  ASSERT_EQ(pages.size(), titles.size());
  // Twice round: the first visit loads each page's chunk, the second finds it loaded.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& id : pages) {
      SCOPED_TRACE(id + " in round " + std::to_string(round + 1));
      EXPECT_EQ(open_page(s, id), std::optional<std::string>(titles.at(id)));
    }
  }
  EXPECT_EQ(s.execute("return document.querySelectorAll('[data-testid=page-loader]').length"), 0);
}

}  // namespace
}  // namespace tarnwick::testing
