// The interface frame in the real window: splash, sidebar, F1, language menu,
// gateway status card, focus ring, notices, the smallest window and dark mode.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/standin_tools.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t k_gateway_port = 18789;

bool gateway_port_open() { return platform::connect_loopback(k_gateway_port, 200ms).has_value(); }

const char* const k_sidebar_pages =
    "return [...document.querySelectorAll('[data-testid=sidebar] nav button')].map(b => b.dataset.page)";
const char* const k_sidebar_texts =
    "return [...document.querySelectorAll('[data-testid=sidebar] nav button')].map(b => b.textContent)";
const char* const k_status_card = "return document.querySelector('[data-testid=status-card]').textContent";
const char* const k_toast_count = "return document.querySelectorAll('[role=status][data-toast-type]').length";
const char* const k_open_tooltips = "return document.querySelectorAll('[role=tooltip]').length";

const std::string k_tab = "\xEE\x80\x84";     // WebDriver's U+E004
const std::string k_escape = "\xEE\x80\x8C";  // U+E00C
const std::string k_f1 = "\xEE\x80\xB1";      // U+E031

// The scrollbar thumb of the theme, slate 300, in light and dark mode alike.
const Json k_thumb_colour = Json::array({203, 213, 225});

// No program handles web addresses, as on a machine without a browser, so the
// web console button's opener fails (and no test ever opens a real browser).
std::vector<std::string> without_a_browser() {
  const std::filesystem::path none = WindowSession::artifacts_dir() / "no-applications";
  std::filesystem::create_directories(none);
  return {"XDG_DATA_DIRS=" + none.string(), "GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas"};
}

// The window at its smallest size (900 x 600) while this lives.
struct MinimumSize : WindowSize {
  explicit MinimumSize(WindowSession& s) : WindowSize(s, 900, 600) {}
};

// With every entry listed at the smallest size the sidebar's list outgrows its
// place: it shows the theme's scrollbar and scrolls to its last entry, which
// can then be clicked. `picture` is taken with the list at its top.
void check_sidebar_scrolls_to_its_end(WindowSession& s, const std::string& picture) {
  ASSERT_TRUE(show_debug_pages(s));
  const Json nav = s.execute(R"JS(
    const nav = document.querySelector('[data-testid=sidebar-nav]');
    nav.scrollTop = 0;
    const r = nav.getBoundingClientRect();
    return { overflows: nav.scrollHeight > nav.clientHeight, bar: nav.offsetWidth - nav.clientWidth,
             right: Math.floor(r.right), top: Math.floor(r.top) };
  )JS");
  EXPECT_EQ(nav["overflows"], true) << nav.dump();
  EXPECT_EQ(nav["bar"], 8) << "the list shows no scrollbar of its own width";
  s.save_screenshot(picture);
  // Inside the 8 px bar the thumb leaves 2 px on either side.
  EXPECT_EQ(pixel_at(s, nav["right"].get<int>() - 4, nav["top"].get<int>() + 12), k_thumb_colour);

  const Json last = s.execute(R"JS(
    const nav = document.querySelector('[data-testid=sidebar-nav]');
    nav.scrollTop = nav.scrollHeight;
    const last = nav.querySelector('button[data-page=settings]');
    const n = nav.getBoundingClientRect(), b = last.getBoundingClientRect();
    const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    return [b.top >= n.top && b.bottom <= n.bottom, !!hit && last.contains(hit)];
  )JS");
  EXPECT_EQ(last, Json::array({true, true})) << "the last entry is not wholly in view and on top";
  click(s, "[data-testid=sidebar] nav button[data-page=settings]");
  EXPECT_TRUE(s.wait_for("return document.querySelector('[data-testid=page-area]').dataset.page === 'settings'"));
  s.execute("document.querySelector('[data-testid=sidebar-nav]').scrollTop = 0");
  click(s, "[data-testid=sidebar] nav button[data-page=dashboard]");
  EXPECT_TRUE(s.wait_for("return document.querySelector('[data-testid=page-area]').dataset.page === 'dashboard'"));
}

// One window per suite whose frame has replaced the splash. Node.js and
// OpenClaw come from the peers, so the dashboard (not the setup wizard) fills
// the page area, with an npm stand-in for the update check, which must not
// reach the registry; no program handles web addresses.
class FrameWindow : public ::testing::Test {
 protected:
  static void start(const std::string& name, std::vector<std::string> env) {
    for (std::string& e : without_a_browser()) {
      env.push_back(std::move(e));
    }
    if (const auto peers = find_peers()) {
      tools = std::make_unique<StandinTools>();
      tools->add("npm", "[ \"$1\" = view ] && { echo '\"2026.3.13\"'; exit 0; }; exit 1");
      env.push_back("PATH=" + tools->bin().string() + ":" + peers->path_value());
    }
    s = std::make_unique<WindowSession>(name, env);
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 15s))
        << "the frame did not replace the splash";
  }
  static void TearDownTestSuite() {
    s.reset();
    tools.reset();
  }
  static inline std::unique_ptr<StandinTools> tools;
  static inline std::unique_ptr<WindowSession> s;
};

class Frame : public FrameWindow {
 protected:
  static void SetUpTestSuite() { start("frame", {}); }
};

// The interface starts in Chinese: without a font that covers it every text
// is drawn as empty boxes.
TEST_F(Frame, SomeFontCoversChinese) {
  const auto fonts = platform::run_captured({"fc-list", {":lang=zh", "family"}});
  ASSERT_TRUE(fonts.has_value()) << fonts.error().text;
  EXPECT_FALSE(fonts->out.empty()) << "no font covers Chinese (fc-list :lang=zh is empty): run scripts/setup.sh";
}

TEST_F(Frame, SplashGivesWayToTheFrameWithTheRealVersion) {
  EXPECT_EQ(s->execute("return !!document.querySelector('[data-testid=splash]')"), false);
  EXPECT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=sidebar]').textContent.includes('版本: v1.0.2')", 5s));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=page-title]').textContent"), "仪表盘");
}

TEST_F(Frame, SidebarListsThePagesInOrder) {
  EXPECT_EQ(s->execute(k_sidebar_pages),
            Json::array({"dashboard", "chat", "skills", "scheduled", "ai", "channels", "logs", "settings"}));
  EXPECT_EQ(s->execute(k_sidebar_texts),
            Json::array({"仪表盘", "智能对话", "技能管理", "定时任务", "AI 模型", "渠道配置", "运行日志", "系统设置"}));
  click(*s, "[data-testid=sidebar] nav button[data-page=logs]");
  EXPECT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=page-title]').textContent === '运行日志' && "
                  "document.querySelector('[data-testid=page-area]').dataset.page === 'logs'"));
  click(*s, "[data-testid=sidebar] nav button[data-page=dashboard]");
  EXPECT_TRUE(s->wait_for("return document.querySelector('[data-testid=page-title]').textContent === '仪表盘'"));
}

TEST_F(Frame, F1ShowsAndHidesTheDebugEntriesWithTheirToasts) {
  // Every notice as it shows (each leaves by itself after 3 s, which a busy
  // machine may take between two steps).
  s->execute(R"JS(
    window.__noticesShown = [];
    new MutationObserver((changes) => {
      for (const c of changes) for (const n of c.addedNodes)
        if (n.matches?.('[role=status][data-toast-type]')) window.__noticesShown.push(n.dataset.toastType + ':' + n.textContent);
    }).observe(document.querySelector('[data-testid=toast-stack]'), { childList: true });
  )JS");
  press_f1(*s);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 11"));
  EXPECT_EQ(s->execute(k_sidebar_pages), Json::array({"dashboard", "chat", "skills", "scheduled", "cost", "ai",
                                                      "channels", "testing", "showcase", "logs", "settings"}));
  s->save_screenshot("frame-debug-menus.png");

  press_f1(*s);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 8"));
  EXPECT_TRUE(s->wait_for("return window.__noticesShown.length === 2"));
  EXPECT_EQ(s->execute("return window.__noticesShown"), Json::array({"success:调试菜单已显示", "info:调试菜单已隐藏"}));
  // Both notices leave by themselves after 3 s.
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

// The language menu has closed and given the focus back to its button, and
// whatever that starts (a tooltip's delay, the button's transition) has run.
const char* const k_focus_back_on_the_menu = R"JS(
  const button = document.querySelector('[data-testid=language-menu]');
  return document.activeElement === button && !document.querySelector('[data-language]') &&
         document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);
)JS";

TEST_F(Frame, LanguageMenuSwitchesEveryVisibleTextToEnglishAndBack) {
  // Any Han character in the visible text, outside an open language menu.
  const char* const han_text = "return (document.body.innerText.match(/[\\u3400-\\u9fff\\uff00-\\uffef]+/g) || [])";
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[role=status][data-toast-type]').length === 0", 6s));
  s->save_screenshot("frame-zh-CN.png");

  choose_language(*s, "en-US");
  // The focus goes back to the menu's button, which does not leave its tooltip open.
  ASSERT_TRUE(s->wait_for(k_focus_back_on_the_menu));
  EXPECT_EQ(s->execute(k_open_tooltips), 0);

  EXPECT_EQ(s->execute(han_text), Json::array());
  EXPECT_EQ(s->execute(k_sidebar_texts),
            Json::array({"Dashboard", "AI Chat", "Skills", "Tasks", "AI Models", "Channels", "Logs", "Settings"}));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=language-menu]').textContent"), "EN");
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=web-backend]').textContent"), "Web Admin");
  EXPECT_EQ(s->execute("return localStorage.getItem('i18nextLng')"), "en-US");
  s->save_screenshot("frame-en-US.png");

  choose_language(*s, "zh-CN");
  ASSERT_TRUE(s->wait_for(k_focus_back_on_the_menu));
  EXPECT_EQ(s->execute(k_open_tooltips), 0);
  EXPECT_EQ(s->execute(k_sidebar_texts),
            Json::array({"仪表盘", "智能对话", "技能管理", "定时任务", "AI 模型", "渠道配置", "运行日志", "系统设置"}));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=language-menu]').textContent"), "中文");
}

// The element that has the focus and the focus ring drawn around it.
const char* const k_focus_ring = R"JS(
  const el = document.activeElement;
  const style = getComputedStyle(el);
  return [el.dataset.page || el.dataset.testid || el.tagName, el.matches(':focus-visible'), style.outlineStyle,
          style.outlineStyle === 'none' ? '' : style.outlineColor + ' ' + style.outlineWidth + ' ' + style.outlineOffset];
)JS";
const char* const k_theme_ring = "rgb(249, 115, 22) 2px 2px";

// The focus ring once the control's transitions have ended.
Json settled_focus_ring(WindowSession& s) {
  s.wait_for("return document.activeElement.getAnimations().every((a) => a.playState !== 'running')", 5s);
  return s.execute(k_focus_ring);
}

TEST_F(Frame, KeyboardFocusDrawsTheThemesRingAndAClickNone) {
  click(*s, "[data-testid=sidebar] nav button[data-page=logs]");
  ASSERT_TRUE(s->wait_for("return document.querySelector('[data-testid=page-area]').dataset.page === 'logs'"));
  EXPECT_EQ(settled_focus_ring(*s), Json::array({"logs", false, "none", ""}));

  // F1 right after the click keeps the clicked entry's look.
  press_key(*s, k_f1);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 11"));
  const Json after_f1 = settled_focus_ring(*s);
  EXPECT_EQ(after_f1[0], "logs");
  EXPECT_TRUE(after_f1[2] == "none" || after_f1[3] == k_theme_ring) << after_f1.dump();
  press_key(*s, k_f1);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 8"));

  // Tab from the logs entry to the last one, then on to the header's first control.
  press_key(*s, k_tab);
  EXPECT_EQ(settled_focus_ring(*s), Json::array({"settings", true, "solid", k_theme_ring}));
  press_key(*s, k_tab);
  EXPECT_EQ(settled_focus_ring(*s), Json::array({"language-menu", true, "solid", k_theme_ring}));
  press_key(*s, k_tab);
  EXPECT_EQ(settled_focus_ring(*s), Json::array({"reload", true, "solid", k_theme_ring}));
  press_key(*s, k_escape);

  click(*s, "[data-testid=sidebar] nav button[data-page=dashboard]");
  EXPECT_TRUE(s->wait_for("return document.querySelector('[data-testid=page-area]').dataset.page === 'dashboard'"));
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

// Watches the notices from the page's own frames: each frame in which the
// stack, holding two notices, stands still at full opacity (the newest shown,
// the count of the other beside it) counts as a measure, and the controls
// in view of which some part (the centre or a point near a corner) lies under
// a notice are gathered. (A notice lives 3 s, which on a busy machine may pass
// between two steps of a test.)
const char* const k_watch_notices = R"JS(
  const stack = document.querySelector('[data-testid=toast-stack]');
  const watch = window.__noticeWatch = { measured: 0, covered: [] };
  const under = () => {
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    return [...document.querySelectorAll('button, a[href], input, select, textarea, [role=button], [role=tab], [role=switch]')]
      .filter((el) => !stack.contains(el))
      .filter((el) => {
        const r = el.getBoundingClientRect();
        if (r.width < 1 || r.height < 1 || r.bottom <= 0 || r.top >= vh || r.right <= 0 || r.left >= vw) return false;
        const points = [[(r.left + r.right) / 2, (r.top + r.bottom) / 2], [r.left + 3, r.top + 3], [r.right - 3, r.top + 3],
                        [r.left + 3, r.bottom - 3], [r.right - 3, r.bottom - 3]];
        return points.some(([x, y]) => stack.contains(document.elementFromPoint(x, y)));
      })
      .map((el) => el.dataset.testid || el.getAttribute('aria-label') || el.textContent.trim() || el.tagName);
  };
  let last = '';
  const end = performance.now() + 10000;
  const tick = () => {
    const cards = [...stack.querySelectorAll('[role=status][data-toast-type]')];
    const more = stack.querySelector('[data-testid=toast-more]');
    const at = JSON.stringify([...cards, more].filter(Boolean).map((c) => { const r = c.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }));
    if (cards.length === 1 && more && at === last && cards.every((c) => getComputedStyle(c).opacity === '1')) {
      watch.measured++;
      for (const c of under()) if (!watch.covered.includes(c)) watch.covered.push(c);
    }
    last = at;
    if (watch.measured < 3 && performance.now() < end) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
)JS";

// F1 twice in one go: two notices (the debug pages hidden and shown again, or
// the reverse), close together.
void press_f1_twice(WindowSession& s) {
  Json keys = Json::array();
  for (int i = 0; i < 2; ++i) {
    keys.push_back({{"type", "keyDown"}, {"value", k_f1}});
    keys.push_back({{"type", "keyUp"}, {"value", k_f1}});
  }
  s.post("actions", {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}});
}

// Two notices (F1 twice: the newest shown, the count of the other) stand beside the header's controls and over no
// control of the header or the page, on every page at the smallest window and
// on the pages with the most controls at the top at a large one; the menu a
// header control opens lies over them.
TEST_F(Frame, NoticesCoverNoControlOfTheHeaderOrThePage) {
  ASSERT_TRUE(show_debug_pages(*s));
  for (const auto& [width, height] : {std::pair{900, 600}, std::pair{1440, 900}}) {
    s->post("window/rect", {{"width", width}, {"height", height}});
    ASSERT_TRUE(s->wait_for("return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]", 10s,
                            Json::array({width, height})));
    for (const std::string& id : sidebar_pages(*s)) {
      SCOPED_TRACE(id + " at " + std::to_string(width) + " x " + std::to_string(height));
      if (width > 900 && id != "scheduled" && id != "cost" && id != "chat") continue;
      ASSERT_TRUE(open_page(*s, id));
      s->execute(k_watch_notices);
      press_f1_twice(*s);
      ASSERT_TRUE(s->wait_for("return window.__noticeWatch.measured > 0"));
      EXPECT_EQ(s->execute("return window.__noticeWatch.covered"), Json::array());
      if (id == "scheduled") {
        s->save_screenshot(fmt::format("frame-notices-{}x{}.png", width, height));
      }
      // Gone by themselves before the next pair (a pair of the same texts would not be queued).
      ASSERT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
    }
  }
  s->post("window/rect", {{"width", 1200}, {"height", 800}});
  ASSERT_TRUE(s->wait_for("return window.innerWidth === 1200 && window.innerHeight === 800"));
  ASSERT_TRUE(open_page(*s, "dashboard"));

  // The menu a header control opens lies over the notices.
  s->execute(k_watch_notices);
  press_f1_twice(*s);
  ASSERT_TRUE(s->wait_for("return window.__noticeWatch.measured > 0"));
  click(*s, "[data-testid=language-menu]");
  EXPECT_TRUE(s->wait_for(R"JS(
    const items = [...document.querySelectorAll('[data-language]')];
    return items.length === 2 && getComputedStyle(items[0].parentElement).opacity === '1' && items.every((item) => {
      const r = item.getBoundingClientRect();
      return item.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    });
  )JS"));
  press_key(*s, k_escape);
  EXPECT_TRUE(s->wait_for("return !document.querySelector('[data-language]')"));
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

// Without a browser the web console cannot open: a notice tells why, the
// gateway token masked, and the button leaves its loading state.
TEST_F(Frame, WebConsoleButtonSaysWhyItCouldNotOpen) {
  ASSERT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
  click(*s, "[data-testid=web-backend]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=status][data-toast-type=error]')", 10s))
      << "no notice after a failed open";
  const std::string text =
      s->execute("return document.querySelector('[role=status][data-toast-type=error]').textContent")
          .get<std::string>();
  EXPECT_TRUE(text.starts_with("打开网页版后台失败: ")) << text;
  EXPECT_NE(text.find("127.0.0.1:18789"), std::string::npos) << text;
  EXPECT_EQ(text.find(TARNWICK_DEFAULT_FALLBACK_TOKEN), std::string::npos) << text;
  EXPECT_TRUE(s->wait_for("return document.querySelector('[data-testid=web-backend]').textContent === '网页版后台'"));
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

TEST_F(Frame, AtTheMinimumSizeTheSidebarScrollsToItsLastEntry) {
  MinimumSize small(*s);
  ASSERT_TRUE(small.reached);
  check_sidebar_scrolls_to_its_end(*s, "frame-minimum-size.png");
  press_f1(*s);
  EXPECT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 8"));
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

// Titles and descriptions of every page, in the longer English texts, fit the
// header of the narrowest window; the whole text is also the element's tooltip.
TEST_F(Frame, HeaderTextsOfEveryPageFitAtTheMinimumWidth) {
  MinimumSize small(*s);
  ASSERT_TRUE(small.reached);
  ASSERT_TRUE(show_debug_pages(*s));
  choose_language(*s, "en-US");
  const char* const header = R"JS(
    return ['page-title', 'page-description'].map((id) => {
      const el = document.querySelector(`[data-testid=${id}]`);
      const cut = el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight;
      return el.textContent + (cut ? ' (cut)' : '') + (el.title === el.textContent ? '' : ' (no tooltip)');
    });
  )JS";
  for (const std::string& id : sidebar_pages(*s)) {
    SCOPED_TRACE(id);
    // Scrolled to as a user scrolls the list (the driver's own scrolling
    // does not reach into it).
    const std::string entry = "[data-testid=sidebar] nav button[data-page=" + id + "]";
    s->execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' })", Json::array({entry}));
    click(*s, entry);
    ASSERT_TRUE(s->wait_for("return document.querySelector('[data-testid=page-area]').dataset.page === '" + id + "'"));
    const Json texts = s->execute(header);
    for (const Json& t : texts) {
      const std::string text = t.get<std::string>();
      EXPECT_EQ(text.find(" (cut)"), std::string::npos) << text;
      EXPECT_EQ(text.find(" (no tooltip)"), std::string::npos) << text;
    }
    if (id == "cost") {
      EXPECT_EQ(texts[1], "Real-time consumption and budget monitoring");
      s->save_screenshot("frame-minimum-size-en-US-cost.png");
    }
  }
  click(*s, "[data-testid=sidebar] nav button[data-page=dashboard]");
  choose_language(*s, "zh-CN");
  press_f1(*s);
  EXPECT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 8"));
  EXPECT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
}

// The status card with and without a real gateway on port 18789, in a window
// of its own: the port is held across programs while it runs.
class FrameOnPort18789 : public Frame {};

TEST_F(FrameOnPort18789, StatusCardFollowsTheRealGateway) {
  WindowPortLock lock;
  ASSERT_FALSE(gateway_port_open()) << "port 18789 is taken by a program these tests did not start";
  // The frame polls every 5 s.
  ASSERT_TRUE(s->wait_for(std::string(k_status_card) + ".includes('核心暂未启动')", 7s));
  EXPECT_NE(s->execute(k_status_card).get<std::string>().find("18789"), std::string::npos);

  auto peers = find_peers();
  if (!peers) {
    if (std::getenv("CI") != nullptr) {
      FAIL() << "the setup did not install OpenClaw";
    }
    GTEST_SKIP() << "OpenClaw test peer not installed (run scripts/setup.sh): the running case is not checked";
  }
  ScratchHome home;
  install_peers(home, *peers);
  ASSERT_FALSE(configure_gateway().has_value());
  AppDispatcher app;
  const dispatch::CommandReply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  const bool ready = s->wait_for(std::string(k_status_card) + ".includes('推理端已就绪')", 8s);
  s->save_screenshot("frame-gateway-running.png");
  EXPECT_TRUE(ready) << s->execute(k_status_card).dump();

  EXPECT_TRUE(app("stop_service").has_value());
  end_processes_with_home(home.path());
  EXPECT_TRUE(s->wait_for(std::string(k_status_card) + ".includes('核心暂未启动')", 8s));
}

// The frame with the system set to dark colours, from the page shell's splash on.
class DarkFrame : public FrameWindow {
 protected:
  static void SetUpTestSuite() { start("frame-dark", {"GTK_THEME=Adwaita:dark"}); }
};

TEST_F(DarkFrame, SplashAndFrameAreDark) {
  ASSERT_EQ(s->execute("return matchMedia('(prefers-color-scheme: dark)').matches"), true);
  // The shell's own style, which draws the splash before any script runs.
  EXPECT_EQ(s->execute(R"JS(
    const splash = document.createElement('div');
    splash.className = 'shell-splash';
    splash.innerHTML = '<p class="shell-splash-text">x</p>';
    document.body.append(splash);
    const colours = [getComputedStyle(document.documentElement).backgroundColor,
                     getComputedStyle(splash).backgroundColor, getComputedStyle(splash.firstChild).color];
    splash.remove();
    return colours;
  )JS"),
            Json::array({"rgb(2, 6, 23)", "rgb(2, 6, 23)", "rgb(148, 163, 184)"}));
  ASSERT_TRUE(s->wait_for(std::string(k_toast_count) + " === 0", 6s));
  s->save_screenshot("frame-dark.png");
  // The sidebar's own background, left of its entries.
  const Json sidebar = pixel_at(*s, 4, 300);
  EXPECT_LT(sidebar[0].get<int>() + sidebar[1].get<int>() + sidebar[2].get<int>(), 3 * 64) << sidebar.dump();
}

TEST_F(DarkFrame, AtTheMinimumSizeTheSidebarScrollsWithTheThemesBar) {
  MinimumSize small(*s);
  ASSERT_TRUE(small.reached);
  check_sidebar_scrolls_to_its_end(*s, "frame-dark-minimum-size.png");
}

}  // namespace
}  // namespace tarnwick::testing
