// What the chat page says without OpenClaw is what is so: the dashboard can
// only install it there, so the notice says to install it, not to start the
// service; a session's name cut short is shown whole in its tooltip; and a
// session's date is written as the page's language writes dates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "support/scratch.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_question =
    "Please sort every invoice of the last quarter by customer and mark the ones that are overdue";

// A home without OpenClaw that holds one conversation of an earlier install.
void prepare_home(const fs::path& home) {
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  const std::int64_t now = now_ms();
  write_text(sessions / "chat_1.jsonl",
             message("u1", "user", Json::array({{{"type", "text"}, {"text", k_question}}}), now - 5000) +
                 message("a1", "assistant", Json::array({{{"type", "text"}, {"text", "Done."}}}), now - 4000, "stop"));
  write_text(sessions / "sessions.json", Json{{"agent:main:chat_1",
                                               {{"sessionId", "chat_1"},
                                                {"sessionFile", (sessions / "chat_1.jsonl").string()},
                                                {"label", k_question},
                                                {"updatedAt", now}}}}
                                             .dump(2));
}

TEST(ChatStates, WithoutOpenClawTheChatSaysToInstallItAndItsListReadsWhole) {
  WindowSession s("chat-states", {}, prepare_home);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "chat", 30s));
  ASSERT_TRUE(
      s.wait_for("return !!document.querySelector('[data-testid=chat-offline]') && "
                 "!!document.querySelector('[data-testid=chat-session-item]')",
                 60s))
      << page_report(s);
  const std::string offline = s.execute("return document.querySelector('[data-testid=chat-offline]').textContent");
  EXPECT_NE(offline.find("OpenClaw 尚未安装"), std::string::npos) << offline;
  EXPECT_NE(offline.find("安装后再试"), std::string::npos) << offline;
  EXPECT_EQ(offline.find("启动服务"), std::string::npos) << offline;
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=chat-input]').placeholder"), "请先安装 OpenClaw...");

  // The name is cut short in its column; its tooltip holds it whole.
  const Json name = s.execute(R"JS(
    const e = document.querySelector('[data-testid=chat-session-item] span.truncate');
    return [e.scrollWidth > e.clientWidth, e.title === e.textContent && e.title.length > 0];
  )JS");
  EXPECT_EQ(name, Json::array({true, true}))
      << s.execute("return document.querySelector('[data-testid=chat-session-item]').outerHTML.slice(0, 400)");

  // The date: year first in Chinese, month first in English.
  const std::string date =
      "return ([...document.querySelector('[data-testid=chat-session-item]').querySelectorAll('div > span')]"
      ".map((e) => e.textContent).find((t) => /\\d+\\/\\d+\\/\\d+/.test(t)) ?? '')";
  const std::string zh = s.execute(date).get<std::string>();
  EXPECT_TRUE(std::regex_match(zh, std::regex(R"(\d{4}/\d{1,2}/\d{1,2})"))) << zh;
  screenshot(s, "chat-states-not-installed.png");
  choose_language(s, "en-US");
  ASSERT_TRUE(s.wait_for(date + " !== '" + zh + "'")) << s.execute(date).dump();
  const std::string en = s.execute(date).get<std::string>();
  EXPECT_TRUE(std::regex_match(en, std::regex(R"(\d{1,2}/\d{1,2}/\d{4})"))) << en;
  EXPECT_NE(s.execute("return document.querySelector('[data-testid=chat-offline]').textContent")
                .get<std::string>()
                .find("Install it with the setup on the Dashboard"),
            std::string::npos);
  screenshot(s, "chat-states-not-installed-en.png");
  choose_language(s, "zh-CN");
}

}  // namespace
}  // namespace tarnwick::testing
