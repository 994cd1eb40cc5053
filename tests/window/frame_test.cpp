// The interface frame in the real window: splash, sidebar, F1, language menu,
// gateway status card.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/standin_tools.h"
#include "window/harness.h"
#include "window/page_steps.h"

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

class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Node.js and OpenClaw from the peers, so the dashboard (not the setup
    // wizard) fills the page area, and an npm stand-in for the update check,
    // which must not reach the registry.
    std::vector<std::string> env;
    if (const auto peers = find_peers()) {
      tools = std::make_unique<StandinTools>();
      tools->add("npm", "[ \"$1\" = view ] && { echo '\"2026.3.13\"'; exit 0; }; exit 1");
      env.push_back("PATH=" + tools->bin().string() + ":" + peers->path_value());
    }
    s = std::make_unique<WindowSession>("frame", env);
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

// The interface starts in Chinese: without a font that covers it every text
// is drawn as empty boxes.
TEST_F(Frame, SomeFontCoversChinese) {
  const auto fonts = platform::run_captured({"fc-list", {":lang=zh", "family"}});
  ASSERT_TRUE(fonts.has_value()) << fonts.error().text;
  EXPECT_FALSE(fonts->out.empty()) << "no font covers Chinese (fc-list :lang=zh is empty): run scripts/setup.sh";
}

TEST_F(Frame, SplashGivesWayToTheFrameWithTheRealVersion) {
  EXPECT_EQ(s->execute("return !!document.querySelector('[data-testid=splash]')"), false);
  EXPECT_TRUE(s->wait_for(
      "return document.querySelector('[data-testid=sidebar]').textContent.includes('版本: v1.0.2')", 5s));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=page-title]').textContent"), "仪表盘");
}

TEST_F(Frame, SidebarListsThePagesInOrder) {
  EXPECT_EQ(s->execute(k_sidebar_pages),
            Json::array({"dashboard", "chat", "skills", "scheduled", "ai", "channels", "logs", "settings"}));
  EXPECT_EQ(s->execute(k_sidebar_texts), Json::array({"仪表盘", "智能对话", "技能管理", "定时任务", "AI 模型",
                                                      "渠道配置", "运行日志", "系统设置"}));
  click(*s, "[data-testid=sidebar] nav button[data-page=logs]");
  EXPECT_TRUE(s->wait_for(
      "return document.querySelector('[data-testid=page-title]').textContent === '运行日志' && "
      "document.querySelector('[data-testid=page-area]').dataset.page === 'logs'"));
  click(*s, "[data-testid=sidebar] nav button[data-page=dashboard]");
  EXPECT_TRUE(s->wait_for("return document.querySelector('[data-testid=page-title]').textContent === '仪表盘'"));
}

TEST_F(Frame, F1ShowsAndHidesTheDebugEntriesWithTheirToasts) {
  const char* const toasts =
      "return [...document.querySelectorAll('[role=status][data-toast-type]')].map(t => t.dataset.toastType + ':' + "
      "t.textContent)";
  press_f1(*s);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 11"));
  EXPECT_EQ(s->execute(k_sidebar_pages), Json::array({"dashboard", "chat", "skills", "scheduled", "cost", "ai",
                                                      "channels", "testing", "showcase", "logs", "settings"}));
  EXPECT_TRUE(s->wait_for("return document.body.innerText.includes('调试菜单已显示')"));
  s->save_screenshot("frame-debug-menus.png");

  press_f1(*s);
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=sidebar] nav button').length === 8"));
  EXPECT_EQ(s->execute(toasts), Json::array({"success:调试菜单已显示", "info:调试菜单已隐藏"}));
  // Both notices leave by themselves after 3 s.
  EXPECT_TRUE(s->wait_for("return document.querySelectorAll('[role=status][data-toast-type]').length === 0", 6s));
}

TEST_F(Frame, LanguageMenuSwitchesEveryVisibleTextToEnglishAndBack) {
  // Any Han character in the visible text, outside an open language menu.
  const char* const han_text = "return (document.body.innerText.match(/[\\u3400-\\u9fff\\uff00-\\uffef]+/g) || [])";
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[role=status][data-toast-type]').length === 0", 6s));
  s->save_screenshot("frame-zh-CN.png");

  click(*s, "[data-testid=language-menu]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-language=en-US]')"));
  click(*s, "[data-language=en-US]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-language]')"));

  EXPECT_EQ(s->execute(han_text), Json::array());
  EXPECT_EQ(s->execute(k_sidebar_texts), Json::array({"Dashboard", "AI Chat", "Skills", "Tasks", "AI Models",
                                                      "Channels", "Logs", "Settings"}));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=language-menu]').textContent"), "EN");
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=web-backend]').textContent"), "Web Admin");
  EXPECT_EQ(s->execute("return localStorage.getItem('i18nextLng')"), "en-US");
  s->save_screenshot("frame-en-US.png");

  click(*s, "[data-testid=language-menu]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-language=zh-CN]')"));
  click(*s, "[data-language=zh-CN]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-language]')"));
  EXPECT_EQ(s->execute(k_sidebar_texts), Json::array({"仪表盘", "智能对话", "技能管理", "定时任务", "AI 模型",
                                                      "渠道配置", "运行日志", "系统设置"}));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=language-menu]').textContent"), "中文");
}

// The status card with and without a real gateway on port 18789. Port 18789
// is held across programs while these run.
TEST_F(Frame, StatusCardFollowsTheRealGateway) {
  PortLock lock;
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
  const Reply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  const bool ready = s->wait_for(std::string(k_status_card) + ".includes('推理端已就绪')", 8s);
  s->save_screenshot("frame-gateway-running.png");
  EXPECT_TRUE(ready) << s->execute(k_status_card).dump();

  EXPECT_TRUE(app("stop_service").has_value());
  end_processes_with_home(home.path());
  EXPECT_TRUE(s->wait_for(std::string(k_status_card) + ".includes('核心暂未启动')", 8s));
}

}  // namespace
}  // namespace tarnwick::testing
