// The page's own words in the language shown, in the real window: in English
// a new session's stored name and a failed turn's label are English, counts
// of one read in the singular, and a list is joined with the English
// separator; in Chinese the dialogs' close buttons are named in Chinese. What
// the back end answers (an error's own text) stays as it was written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/scratch.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"
#include "window/themed_windows.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A session the chat registered ("新对话") whose turn failed, a provider with
// one model and one enabled channel.
void prepare_home(const fs::path& home) {
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  const std::int64_t now = now_ms();
  write_text(sessions / "chat_1.jsonl",
             message("u1", "user", Json::array({{{"type", "text"}, {"text", "hello"}}}), now - 3000) +
                 message("a1", "assistant", Json::array(), now - 2000, "error", "401 Incorrect API key provided"));
  write_text(sessions / "sessions.json", Json{{"agent:main:chat_1",
                                               {{"sessionId", "chat_1"},
                                                {"label", "新对话"},
                                                {"sessionFile", (sessions / "chat_1.jsonl").string()},
                                                {"updatedAt", now}}}}
                                             .dump(2));
  write_text(home / ".openclaw/openclaw.json", R"({
    "models": {"providers": {"openai": {"baseUrl": "http://127.0.0.1:9/v1", "api": "openai-completions",
                                        "models": [{"id": "gpt-4o", "name": "GPT-4o"}]}}},
    "channels": {"telegram": {"enabled": true, "botToken": "123456:tarnwick-test"}},
    "update": {"checkOnStart": false}
  })");
}

constexpr char k_name[] = "page-words";
class PageWords : public SharedWindow<k_name, prepare_home> {};

// The page area's text as drawn.
std::string page_text(WindowSession& s) {
  return s.execute("return document.querySelector('[data-testid=page-area]')?.innerText ?? ''").get<std::string>();
}

// The accessible name of the close button in the dialog's corner: its only text.
constexpr const char* k_corner_close_name = R"JS(
  const dialog = document.querySelector('[role=dialog]');
  const button = dialog && [...dialog.querySelectorAll('button')].find((b) => b.querySelector('svg') && b.querySelector('.sr-only'));
  return button ? (button.getAttribute('aria-label') ?? button.textContent.trim()) : null;
)JS";

TEST_F(PageWords, InEnglishThePagesOwnWordsAreEnglish) {
  WindowSize size(*s, 1440, 900);
  ASSERT_TRUE(size.reached);
  choose_language(*s, "en-US");

  // The chat: the stored name of a new session and the failed turn's label.
  ASSERT_TRUE(open_page(*s, "chat", 30s));
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=chat-session-item]').length === 1", 15s))
      << page_report(*s);
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-session-item] .truncate').textContent"),
            "New chat");
  click(*s, "[data-testid=chat-session-item]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-message][data-failed=true]')", 15s))
      << page_report(*s);
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-title]').textContent"), "New chat");
  const std::string failed =
      s->execute("return document.querySelector('[data-testid=chat-message][data-failed=true]').textContent")
          .get<std::string>();
  // The label is the page's; the error after it is OpenClaw's own.
  EXPECT_EQ(failed.find("Error: 401 Incorrect API key provided"), 0u) << failed;
  EXPECT_EQ(page_text(*s).find("新对话"), std::string::npos) << page_text(*s);
  EXPECT_EQ(page_text(*s).find("错误"), std::string::npos) << page_text(*s);
  screenshot(*s, "page-words-chat-en-US.png");

  // Counts of one are singular: the provider's one model, the presets of one model.
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-provider=openai]')", 30s)) << page_report(*s);
  const std::string card =
      s->execute("return document.querySelector('[data-provider=openai]').innerText").get<std::string>();
  EXPECT_NE(card.find("1 model"), std::string::npos) << card;
  EXPECT_EQ(card.find("1 models"), std::string::npos) << card;
  click(*s, "[data-testid=add-provider]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-dialog]')", 10s));
  const std::string presets =
      s->execute("return document.querySelector('[data-testid=provider-dialog]').innerText").get<std::string>();
  EXPECT_NE(presets.find("1 built-in model\n"), std::string::npos) << presets;
  EXPECT_EQ(presets.find("1 built-in models"), std::string::npos) << presets;
  EXPECT_NE(presets.find("2 built-in models"), std::string::npos) << presets;
  EXPECT_EQ(s->execute(k_corner_close_name), "Close");
  screenshot(*s, "page-words-presets-en-US.png");
  close_with_escape(*s, "[data-testid=provider-dialog]");

  // With no gateway running no channel is an active node, the enabled one
  // included (the singular form is the text tables' test's).
  ASSERT_TRUE(open_page(*s, "channels", 30s));
  ASSERT_TRUE(s->wait_for(
      "return /\\b0 active nodes\\b/.test(document.querySelector('[data-testid=channels-page]')?.innerText ?? '')",
      30s))
      << page_report(*s);

  // The next runs of a schedule, listed with the English separator.
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  click(*s, "[data-testid=task-create]");
  type_into(*s, "input[name=schedule]", "0 9 * * 1-5", true);
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=cron-check]')?.textContent.includes('Next runs')", 15s))
      << page_report(*s);
  const std::string runs =
      s->execute("return document.querySelector('[data-testid=cron-check]').textContent").get<std::string>();
  EXPECT_EQ(runs.find("、"), std::string::npos) << runs;
  EXPECT_NE(runs.find(", "), std::string::npos) << runs;
  screenshot(*s, "page-words-next-runs-en-US.png");
  close_with_escape(*s, "[data-testid=task-form]");

  // Back in Chinese the same words are Chinese again, and the dialog's close button is named in Chinese.
  choose_language(*s, "zh-CN");
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  click(*s, "[data-testid=add-provider]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-dialog]')", 10s));
  EXPECT_EQ(s->execute(k_corner_close_name), "关闭");
  screenshot(*s, "page-words-presets-zh-CN.png");
  close_with_escape(*s, "[data-testid=provider-dialog]");
  ASSERT_TRUE(open_page(*s, "chat", 30s));
  ASSERT_TRUE(s->wait_for(
      "return document.querySelector('[data-testid=chat-session-item] .truncate')?.textContent === '新对话'", 15s))
      << page_report(*s);
}

}  // namespace
}  // namespace tarnwick::testing
