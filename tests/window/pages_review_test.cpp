// What a user reads on the pages in the real window, light and dark, at
// 900 x 600 and 1440 x 900, in Chinese and in English: the document names the
// language shown; the log filters and the chat's send button have names; a
// chat reply keeps long words and tables inside its bubble; the run history
// stays inside its card with badges on one line, and a run's output is drawn
// as Markdown inside its detail; the cost page's open alert is
// where the page opens and its buttons and badges take dark fills in the dark;
// the settings' save bar covers nothing and the colour field takes the focus
// from Tab; a skill whose SKILL.md does not read says why. Every probe is
// first shown a planted fault of its kind, so that a probe that sees nothing
// cannot pass.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "support/openclaw_jobs.h"
#include "support/scratch.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"
#include "window/text_contrast.h"
#include "window/themed_windows.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Size {
  int width, height;
};
const Size k_sizes[] = {{900, 600}, {1440, 900}};
std::string size_name(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

struct Language {
  const char* code;
  const char* level_filter;  // the log page's level filter, by name
  const char* send_button;
};
const Language k_languages[] = {{"zh-CN", "日志级别", "发送消息"}, {"en-US", "Level", "Send the message"}};

// ---- Probes: each answers its faults, one text a fault; empty when all is well ----

// Text below `root` that runs past a box around it, or a `root` that scrolls
// sideways. A box that scrolls or clips sideways holds what is inside it (a
// table's own scrolling box is the cure, not the fault).
constexpr const char* k_overflow = R"JS(
  const root = document.querySelector(arguments[0]);
  if (!root) return ['no ' + arguments[0]];
  const faults = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n.textContent.trim();
    if (!text || !n.parentElement) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    if (rects.length === 0) continue;
    const right = Math.max(...rects.map((r) => r.right)), left = Math.min(...rects.map((r) => r.left));
    for (let e = n.parentElement; e; e = e.parentElement) {
      const st = getComputedStyle(e);
      if (['auto', 'scroll', 'hidden', 'clip'].includes(st.overflowX)) break;
      if (st.display !== 'inline' && st.display !== 'contents') {
        const b = e.getBoundingClientRect();
        if (right > b.right + 1 || left < b.left - 1) {
          faults.push(`"${text.slice(0, 24)}" runs ${Math.round(Math.max(right - b.right, b.left - left))}px past ${e.tagName}.${String(e.className).slice(0, 40)}`);
          break;
        }
      }
      if (e === root) break;
    }
  }
  if (root.scrollWidth > root.clientWidth + 1) faults.push(`${arguments[0]} scrolls sideways: ${root.scrollWidth} > ${root.clientWidth}`);
  return faults;
)JS";

// Elements (by `css`) whose text is drawn on more than one line.
constexpr const char* k_wrapped = R"JS(
  const faults = [];
  for (const e of document.querySelectorAll(arguments[0])) {
    if (e.getBoundingClientRect().width === 0) continue;
    const range = document.createRange();
    range.selectNodeContents(e);
    const size = parseFloat(getComputedStyle(e).fontSize);
    const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top).sort((a, b) => a - b);
    let lines = tops.length > 0 ? 1 : 0;
    for (let i = 1; i < tops.length; ++i) if (tops[i] - tops[i - 1] > size * 0.8) ++lines;
    if (lines > 1) faults.push(`"${e.textContent.trim().slice(0, 20)}" on ${lines} lines`);
  }
  return faults;
)JS";

Json probe(WindowSession& s, const std::string& script, const std::string& css) { return s.execute(script, {css}); }

// ---- The home ----

constexpr const char* k_long_word =
    "Supercalifragilisticexpialidocious-without-any-place-to-break-it-at-all-and-longer-than-any-bubble";

constexpr const char* k_run_markdown =
    "**Digest sent** to the list\n\n"
    "| 订阅列表 | 已发送 | 退回 | 打开率 | 说明 |\n|---|---|---|---|---|\n"
    "| weekly-digest-subscribers-europe-and-asia | 1204 | 3 | 41% | 第三季度项目进度汇报，附周一评审的三个未决问题 "
    "|\n\n"
    "- [x] digest\n- ~~survey~~\n";

void prepare_home(const fs::path& home) {
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  const std::int64_t now = now_ms();
  // A conversation: a reply with an unbroken word, a long address and a
  // table, then a turn that failed.
  const std::string reply =
      std::string(k_long_word) +
      "\n\nhttps://example.com/a/very/long/address/that/goes/on/and/on/without/a/single/space/in/it?q=1\n\n"
      "| 发件人 | 主题 | 时间 |\n|---|---|---|\n| 张三 | 项目进度汇报（第三季度） | 2026-12-16 09:30 |\n";
  write_text(sessions / "chat_1.jsonl",
             message("u1", "user", Json::array({{{"type", "text"}, {"text", "列出邮件"}}}), now - 5000) +
                 message("a1", "assistant", Json::array({{{"type", "text"}, {"text", reply}}}), now - 4000, "stop") +
                 message("u2", "user", Json::array({{{"type", "text"}, {"text", "再试一次"}}}), now - 3000) +
                 message("a2", "assistant", Json::array(), now - 2000, "error", "401 Incorrect API key provided"));
  write_text(
      sessions / "sessions.json",
      Json{{"agent:main:chat_1",
            {{"sessionId", "chat_1"}, {"sessionFile", (sessions / "chat_1.jsonl").string()}, {"updatedAt", now}}}}
          .dump(2));
  // Runs of a task: successes and failures.
  write_text(home / ".openclaw/cron/jobs.json", k_openclaw_jobs);
  const std::string job = "c014261d-dfb1-4a19-af02-521bac461ec2";
  std::string runs;
  // The newest run's summary is the agent's Markdown, with a table wider than its dialog.
  for (int i = 1; i <= 4; ++i) {
    runs +=
        Json{{"ts", 1797380400000 + i * 60000},
             {"jobId", job},
             {"action", "finished"},
             {"status", i % 2 == 0 ? "ok" : "error"},
             {"summary",
              i == 4 ? std::string(k_run_markdown)
                     : "stick to the plan and report back: the weekly digest went out to every subscriber on the list, "
                       "with the three open questions from Monday's review attached"},
             {"error", "model unreachable"},
             {"durationMs", 1100}}
            .dump() +
        "\n";
  }
  write_text(home / ".openclaw/cron/runs" / (job + ".jsonl"), runs);
  // Spend far over the month's limit: an open critical alert.
  spend_past_the_budget(home);
  // A skill with its version, which the skills page shows beside its name.
  write_text(home / ".openclaw/skills/digest-mailer/SKILL.md",
             "---\nname: digest-mailer\ndescription: Sends the weekly digest\nversion: 1.4.2\n---\n# Digest mailer\n");
  // A skill whose header breaks on its third line.
  write_text(home / ".openclaw/skills/broken-head/SKILL.md",
             "---\nname: broken-head\ndescription: a: b\n---\n# Broken\n");
}

bool resize(WindowSession& s, const Size& size) {
  s.post("window/rect", {{"width", size.width}, {"height", size.height}});
  return s.wait_for("return window.innerWidth === " + std::to_string(size.width) +
                    " && window.innerHeight === " + std::to_string(size.height));
}

// The chat's session column (the one that holds its list) and how wide it is drawn.
constexpr const char* k_session_column_width =
    "return document.querySelector('[data-testid=chat-session-list]').closest('aside').getBoundingClientRect().width";

// The chat's session list, open: in a narrow window, once the window's width
// has folded it, brought back by its button; in a wide one, beside the
// conversation by itself.
void open_session_list(WindowSession& s) {
  const std::string open = std::string("return (() => {") + k_session_column_width + "})() === 280";
  if (s.execute("return window.innerWidth < 1100").get<bool>()) {
    ASSERT_TRUE(
        s.wait_for(std::string("return document.querySelector('[data-testid=chat-history-toggle]')?.ariaExpanded === "
                               "'false' && (() => {") +
                   k_session_column_width + "})() <= 1"));
    click(s, "[data-testid=chat-history-toggle]");
  }
  ASSERT_TRUE(s.wait_for(open));
}

constexpr char k_prefix[] = "review";
class PagesReview : public ThemedWindows<k_prefix, prepare_home> {};

// The probes see the faults they look for: a long word in a narrow box, a
// squeezed badge, a cream button in the dark.
TEST_P(PagesReview, TheProbesSeeAPlantedFaultOfEachKind) {
  ASSERT_TRUE(open_page(*s, "logs", 30s));
  s->execute(R"JS(
    const probe = document.createElement('div');
    probe.id = 'planted';
    probe.innerHTML = '<div style="width:120px"><p id="planted-word">Supercalifragilisticexpialidocious-unbroken</p></div>' +
      '<span id="planted-badge" style="display:inline-block;width:1.5em">执行成功</span>' +
      '<button id="planted-button" style="background:#fff7ed;color:#ea580c">刷新</button>' +
      '<div id="planted-pale" style="background:#fff"><p style="color:#94a3b8;font-size:12px">淡色文字</p>' +
      '<span style="background-image:linear-gradient(#fff,#fdba74);color:#fff;font-size:14px">渐变</span>' +
      '<span style="opacity:0.4;color:#0f172a;font-size:14px">半透明</span>' +
      '<button disabled style="color:#cbd5e1">停用</button>' +
      '<span style="position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);color:#cbd5e1">读屏</span></div>';
    document.querySelector('[data-testid=page-area]').prepend(probe);
    return true;
  )JS");
  EXPECT_NE(probe(*s, k_overflow, "#planted").dump().find("runs"), std::string::npos)
      << probe(*s, k_overflow, "#planted").dump();
  EXPECT_EQ(probe(*s, k_wrapped, "#planted-badge").size(), 1u);
  const Json fills = probe(*s, k_dark_fills, "#planted-button");
  EXPECT_NE(fills.dump().find("on a light fill"), std::string::npos) << fills.dump();
  EXPECT_NE(fills.dump().find(":1"), std::string::npos) << fills.dump();
  // Pale text, white on a gradient's pale end, text faded by its opacity; a
  // disabled control and a screen reader's clipped text are not held to it.
  const Json pale = probe(*s, k_contrast, "#planted-pale");
  ASSERT_EQ(pale.size(), 3u) << pale.dump();
  EXPECT_NE(pale[0].get<std::string>().find("淡色文字"), std::string::npos) << pale.dump();
  EXPECT_NE(pale[1].get<std::string>().find("渐变"), std::string::npos) << pale.dump();
  EXPECT_NE(pale[2].get<std::string>().find("半透明"), std::string::npos) << pale.dump();
  s->execute("document.getElementById('planted').remove(); return true");
}

// The language of the document, the names of the log filters and of the send
// button follow the language chosen; the empty chat's icon keeps its square.
TEST_P(PagesReview, NamesAndTheDocumentsLanguageFollowTheLanguageChosen) {
  for (const Language& language : k_languages) {
    SCOPED_TRACE(language.code);
    if (std::string(language.code) != "zh-CN") choose_language(*s, language.code);
    // The English table loads after the menu closes: the document follows once it is in.
    EXPECT_TRUE(s->wait_for(std::string("return document.documentElement.lang === '") + language.code + "'"))
        << s->execute("return document.documentElement.lang").dump();
    ASSERT_TRUE(open_page(*s, "logs", 30s));
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=logs-level]').getAttribute('aria-label')"),
              language.level_filter);
    EXPECT_TRUE(s->execute("return !!document.querySelector('[data-testid=logs-module]').getAttribute('aria-label')")
                    .get<bool>());
    ASSERT_TRUE(open_page(*s, "chat", 30s));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-send]')"));
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-send]').getAttribute('aria-label')"),
              language.send_button);
    for (const Size& size : k_sizes) {
      ASSERT_TRUE(resize(*s, size));
      ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-empty]')"));
      const Json icon = s->execute(
          "const r = document.querySelector('[data-testid=chat-empty] > div').getBoundingClientRect(); return "
          "[r.width, r.height]");
      EXPECT_EQ(icon, Json::array({64, 64})) << size_name(size);
      screenshot(*s, shot(std::string("chat-empty-") + language.code + "-" + size_name(size)));
    }
  }
  choose_language(*s, "zh-CN");
  EXPECT_TRUE(s->wait_for("return document.documentElement.lang === 'zh-CN'"));
}

// A reply with an unbroken word, a long address and a table: all inside the
// bubble, the table scrolling in a box of its own; the failed turn from the
// history looks failed.
TEST_P(PagesReview, AChatReplyKeepsItsTextInsideItsBubble) {
  ASSERT_TRUE(open_page(*s, "chat", 30s));
  for (const Size& size : k_sizes) {
    SCOPED_TRACE(size_name(size));
    ASSERT_TRUE(resize(*s, size));
    open_session_list(*s);
    click(*s, "[data-testid=chat-session-item]");
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-messages] table')", 15s))
        << page_report(*s);
    EXPECT_EQ(probe(*s, k_overflow, "[data-testid=chat-messages]"), Json::array());
    EXPECT_EQ(probe(*s, k_wrapped, "[data-testid=chat-messages] th"), Json::array());
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-message][data-id=a2]')?.dataset.failed"),
              "true");
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-message][data-id=a1]')?.dataset.failed"),
              "false");
    screenshot(*s, shot("chat-reply-" + size_name(size)));
  }
}

// At 900 x 600, in both languages, the session list has folded away and the
// conversation has the width: its title reads whole and a reply's bubble is
// wide enough for a table. The header's button brings the list back over the
// conversation, whose width stays; picking a session folds it again. A wide
// window shows the list beside the conversation.
TEST_P(PagesReview, TheChatGivesANarrowWindowToTheConversation) {
  const std::string width_of = "return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width)";
  const std::string column_folded = std::string("return (() => {") + k_session_column_width + "})() <= 1";
  const std::string title_whole = R"JS(
    const title = document.querySelector('[data-testid=chat-title]');
    return title.clientWidth > 0 && title.scrollWidth <= title.clientWidth;
  )JS";
  for (const Language& language : k_languages) {
    SCOPED_TRACE(language.code);
    choose_language(*s, language.code);
    ASSERT_TRUE(resize(*s, {900, 600}));
    ASSERT_TRUE(open_page(*s, "chat", 30s));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-session-list]')")) << page_report(*s);
    EXPECT_TRUE(s->wait_for(column_folded)) << s->execute(k_session_column_width).dump();
    EXPECT_TRUE(s->wait_for(title_whole))
        << s->execute("return document.querySelector('[data-testid=chat-title]').outerHTML").dump();
    const int conversation = s->execute(width_of, {"[data-testid=chat-messages]"}).get<int>();
    EXPECT_GE(conversation, 500);

    open_session_list(*s);
    EXPECT_EQ(s->execute(width_of, {"[data-testid=chat-messages]"}).get<int>(), conversation);
    screenshot(*s, shot(std::string("chat-sessions-over-") + language.code + "-900x600"));
    click(*s, "[data-testid=chat-session-item]");
    EXPECT_TRUE(s->wait_for(column_folded));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-messages] table')", 15s))
        << page_report(*s);
    EXPECT_TRUE(s->wait_for(title_whole));
    const int bubble = s->execute(width_of, {"[data-testid=chat-message][data-id=a1] > div"}).get<int>();
    EXPECT_GE(bubble, 380);
    screenshot(*s, shot(std::string("chat-narrow-") + language.code + "-900x600"));

    ASSERT_TRUE(resize(*s, {1440, 900}));
    EXPECT_TRUE(s->wait_for(std::string("return (() => {") + k_session_column_width + "})() === 280"));
  }
  choose_language(*s, "zh-CN");
}

// The run history at both sizes: inside its card, every badge and figure on
// one line; in the dark, no pill keeps a light fill.
TEST_P(PagesReview, TheRunHistoryStaysInsideItsCard) {
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=task-status]')", 15s)) << page_report(*s);
  if (dark) {
    EXPECT_EQ(probe(*s, k_dark_fills, "[data-testid=task-status], [data-testid=task-card] .rounded-full"),
              Json::array());
  }
  click(*s, "[data-testid=tab-history]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=run-row]').length === 4", 15s))
      << page_report(*s);
  for (const Size& size : k_sizes) {
    SCOPED_TRACE(size_name(size));
    ASSERT_TRUE(resize(*s, size));
    // The table, or the box that scrolls it, inside the card.
    const Json inside = s->execute(R"JS(
      const card = document.querySelector('[data-testid=history]');
      let box = card.querySelector('table');
      while (box.parentElement !== card && getComputedStyle(box).overflowX === 'visible') box = box.parentElement;
      const [c, b] = [card.getBoundingClientRect(), box.getBoundingClientRect()];
      return b.left >= c.left - 1 && b.right <= c.right + 1;
    )JS");
    EXPECT_EQ(inside, true);
    EXPECT_EQ(probe(*s, k_overflow, "[data-testid=history]"), Json::array());
    EXPECT_EQ(probe(*s, k_wrapped,
                    "[data-testid=run-row] [data-status], [data-testid=run-row] td:nth-child(3), [data-testid=run-row] "
                    "td:nth-child(4)"),
              Json::array());
    if (dark) {
      EXPECT_EQ(probe(*s, k_dark_fills, "[data-testid=run-row] [data-status]"), Json::array());
    }
    s->execute(
        "document.querySelector('[data-testid=history]').scrollIntoView({block: 'start', behavior: 'instant'}); return "
        "true");
    screenshot(*s, shot("history-" + size_name(size)));
  }
}

// A run's detail draws its output as Markdown: the bold words, the table in a
// box of its own that scrolls sideways inside the dialog, the task list.
TEST_P(PagesReview, ARunsOutputIsMarkdownInsideItsDetail) {
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  click(*s, "[data-testid=tab-history]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=run-row]').length === 4", 15s))
      << page_report(*s);
  // The newest run first; a click on its row opens its detail.
  click(*s, "[data-testid=run-row] td:first-child");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] [data-testid=run-output] table')", 10s))
      << page_report(*s);
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=run-output] strong')?.textContent"), "Digest sent");
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=run-output] del')?.textContent"), "survey");
  EXPECT_EQ(s->execute("return document.querySelectorAll('[data-testid=run-output] input[type=checkbox]').length"), 1);
  for (const Size& size : k_sizes) {
    SCOPED_TRACE(size_name(size));
    ASSERT_TRUE(resize(*s, size));
    EXPECT_EQ(probe(*s, k_overflow, "[role=dialog] [data-testid=run-output]"), Json::array());
    screenshot(*s, shot("run-detail-" + size_name(size)));
  }
  click(*s, "[data-testid=run-detail-close]");
  EXPECT_TRUE(s->wait_for("return !document.querySelector('[role=dialog]')", 5s));
}

// The open alert is in view where the page opens; in the dark the refresh and
// acknowledge buttons, the trend badges and the live-rate badge are dark.
TEST_P(PagesReview, TheCostPagesAlertStandsWhereThePageOpens) {
  for (const Size& size : k_sizes) {
    SCOPED_TRACE(size_name(size));
    ASSERT_TRUE(resize(*s, size));
    ASSERT_TRUE(open_page(*s, "logs", 30s));
    ASSERT_TRUE(open_page(*s, "cost", 30s));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=budget-alert]')", 20s)) << page_report(*s);
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=budget-alert]').getBoundingClientRect().bottom "
                         "<= window.innerHeight"),
              true)
        << s->execute("return document.querySelector('[data-testid=budget-alert]').getBoundingClientRect().top").dump();
    if (dark) {
      EXPECT_EQ(
          probe(*s, k_dark_fills,
                "[data-testid=cost-page] header button, [data-testid=budget-alert] button, [data-testid=stat-change]"),
          Json::array());
      EXPECT_EQ(probe(*s, k_dark_fills, "[data-testid=cost-page] section h3 + div"), Json::array());
    }
    screenshot(*s, shot("cost-" + size_name(size)));
  }
}

// The save bar at 900 x 600: one low row with nothing showing above it once
// the page scrolls; the colour field is reached by Tab.
TEST_P(PagesReview, TheSettingsSaveBarCoversLittleAndTabReachesTheColour) {
  ASSERT_TRUE(resize(*s, {900, 600}));
  ASSERT_TRUE(open_page(*s, "settings", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.getElementById('setting-browser-color')", 15s)) << page_report(*s);
  s->execute("document.querySelector('main').scrollTop = 500; return true");
  ASSERT_TRUE(s->wait_for("return document.querySelector('main').scrollTop > 0"));
  // Once the page has come to rest (it slides in), the bar stands at the top of the view: what
  // is drawn at the view's top edge is the bar's, and it covers one low row.
  const std::string bar_at_top = R"JS(
    const main = document.querySelector('main').getBoundingClientRect();
    const bar = document.querySelector('[data-testid=settings-save-bar]');
    const atTop = document.elementFromPoint(bar.getBoundingClientRect().left + 20, main.top + 2);
    return !!atTop && bar.contains(atTop);
  )JS";
  EXPECT_TRUE(s->wait_for(bar_at_top, 5s))
      << s->execute("return document.elementFromPoint(400, 90)?.outerHTML.slice(0, 160)").dump();
  const Json covers = s->execute(R"JS(
    const main = document.querySelector('main').getBoundingClientRect();
    const r = document.querySelector('[data-testid=settings-save-bar]').getBoundingClientRect();
    return Math.round(r.bottom - Math.max(r.top, main.top));
  )JS");
  EXPECT_LE(covers.get<int>(), 80);
  screenshot(*s, shot("settings-900x600"));
  s->execute("document.getElementById('setting-browser').focus(); return true");
  press_key(*s, "\xEE\x80\x84");  // Tab
  EXPECT_TRUE(s->wait_for("return document.activeElement?.id === 'setting-browser-color'", 3s))
      << s->execute("return document.activeElement.outerHTML.slice(0, 120)").dump();
}

// The skill whose header does not read: a warning with the line and what to
// do, no tick of a healthy skill.
TEST_P(PagesReview, ASkillThatCannotBeReadSaysWhy) {
  ASSERT_TRUE(open_page(*s, "skills", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=skill-problem-broken-head]')", 20s))
      << page_report(*s);
  const std::string warning =
      s->execute("return document.querySelector('[data-testid=skill-problem-broken-head]').textContent");
  EXPECT_NE(warning.find("第 3 行：illegal map value"), std::string::npos) << warning;
  EXPECT_NE(warning.find("broken-head/SKILL.md"), std::string::npos) << warning;
  EXPECT_EQ(s->execute("return !!document.querySelector('[data-testid=skill-card-broken-head] svg.text-emerald-600')"),
            false);
  screenshot(*s, shot("skill-problem"));
}

// Every page and the frame around it, in both themes, once the page's content
// is in and has come to rest: text under 18 px reads at 4.5:1 at least against
// what is drawn behind it, larger text at 3:1.
TEST_P(PagesReview, TextReadsAgainstItsBackgroundOnEveryPage) {
  // What shows that a page's content is in.
  const std::map<std::string, std::string> loaded = {
      {"dashboard", "[data-testid=console-header], [data-testid=setup-wizard]:not([data-state=scanning])"},
      {"chat", "[data-testid=chat-session-item]"},
      {"skills", "[data-testid=skill-card-digest-mailer]"},
      {"scheduled", "[data-testid=task-card]"},
      {"cost", "[data-testid=budget-alert]"},
      {"ai", "[data-testid=primary-model]"},
      {"logs", "[data-testid=log-row]"},
      {"settings", "#setting-browser-color"},
      {"showcase", "[data-testid=showcase-buttons]"},
  };
  const std::string readable = contrast_met();
  ASSERT_TRUE(resize(*s, {1440, 900}));
  const std::vector<std::string> pages = sidebar_pages(*s);
  EXPECT_GE(pages.size(), 10u);
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(open_page(*s, page, 30s));
    if (const auto it = loaded.find(page); it != loaded.end()) {
      EXPECT_TRUE(s->wait_for("return !!document.querySelector(arguments[0])", 20s, Json::array({it->second})));
    }
    EXPECT_TRUE(s->wait_for(readable, 5s, Json::array({"body"}))) << probe(*s, k_contrast, "body").dump(1);
    screenshot(*s, shot("contrast-" + page));
  }
}

// The dialogs a user fills in, in both themes, held to the same measure: the
// provider dialog's presets and its form, the task and budget dialogs, the
// skill installed by command.
TEST_P(PagesReview, TextReadsAgainstItsBackgroundInTheDialogs) {
  const std::string readable = contrast_met();
  const auto measure = [&](const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog]')", 10s)) << page_report(*s);
    EXPECT_TRUE(s->wait_for(readable, 5s, Json::array({"[role=dialog]"})))
        << probe(*s, k_contrast, "[role=dialog]").dump(1);
    screenshot(*s, shot("contrast-dialog-" + what));
  };
  const auto close = [&] { close_with_escape(*s); };
  ASSERT_TRUE(resize(*s, {1440, 900}));
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  click(*s, "[data-testid=add-provider]");
  measure("provider-presets");
  click(*s, "[role=dialog] [data-preset=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=baseUrl]')", 5s));
  measure("provider-form");
  close();
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  click(*s, "[data-testid=task-create]");
  measure("task");
  close();
  ASSERT_TRUE(open_page(*s, "cost", 30s));
  click(*s, "[data-testid=open-budget]");
  measure("budget");
  close();
  ASSERT_TRUE(open_page(*s, "skills", 30s));
  click(*s, "[data-testid=skills-command-install]");
  ASSERT_TRUE(
      s->wait_for("return !!document.querySelector('[data-testid=clawhub-status]:not([data-state=unchecked])')", 30s))
      << page_report(*s);
  measure("skill-command");
  close();
}

INSTANTIATE_TEST_SUITE_P(Themes, PagesReview, ::testing::Values(k_light, k_dark), theme_name);

}  // namespace
}  // namespace tarnwick::testing
