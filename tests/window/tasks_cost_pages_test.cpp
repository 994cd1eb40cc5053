// The scheduled-tasks and cost pages in the real window, light and dark, at
// the smallest window (900 x 600) and at 1440 x 900: every figure of a task
// from the same runs, the form's alert and marks for what is missing, the
// schedule check worded, tasks exported and imported through the native file chooser, and on
// the cost page the budget alert from the spend, its acknowledgement in
// budget.json, the configured prices, the report written as CSV (and refused
// where it cannot be written) and budget fields that stay empty when cleared.
// Each page lays out without sideways scroll, overlap or words broken a
// letter a line, and its controls keep a text contrast of 4.5:1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/openclaw_jobs.h"
#include "support/scratch.h"
#include "util/utc_time.h"
#include "window/chooser_keys.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_failing_job = "c014261d-dfb1-4a19-af02-521bac461ec2";  // "every job"
// WebDriver keys: Control down, "a", Control up, Backspace.
constexpr const char* k_select_all_and_erase =
    "\xEE\x80\x89"
    "a"
    "\xEE\x80\x89"
    "\xEE\x80\x83";
constexpr const char* k_toasts = "document.querySelectorAll('[role=status][data-toast-type]')";
// The notices that came after those marked as seen. A notice is only ever
// marked, never taken out of the page: its node is React's, and a node gone
// from under it makes React's next removal throw and empty the whole window.
constexpr const char* k_mark_toasts_seen =
    "for (const t of document.querySelectorAll('[role=status][data-toast-type]')) t.dataset.seen = ''; return true";
constexpr const char* k_new_toasts = "document.querySelectorAll('[role=status][data-toast-type]:not([data-seen])')";

// The names of the form's fields marked as left empty.
constexpr const char* k_marked_fields =
    "return [...document.querySelectorAll('[data-testid=task-form] [aria-invalid=true]')].map(e => e.name)";

::testing::AssertionResult shows(WindowSession& s, const std::string& css, const std::string& part,
                                 std::chrono::milliseconds timeout = 10s) {
  const std::string script = "const e = document.querySelector(" + Json(css).dump() +
                             "); return !!e && e.textContent.includes(" + Json(part).dump() + ")";
  if (s.wait_for(script, timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << css << " shows \"" << text_of(s, css) << "\", without \"" << part << "\"";
}

// What is wrong with the layout of the page below `root`: a sideways scroll,
// a text broken into a letter or a word a line, items that overlap. Empty when
// nothing is.
constexpr const char* k_layout_faults = R"JS(
  const [root, items] = arguments;
  const page = document.querySelector(root);
  const faults = [];
  for (let e = page; e; e = e.parentElement) {
    const x = getComputedStyle(e).overflowX;
    if ((x === 'auto' || x === 'scroll') && e.scrollWidth > e.clientWidth + 1) faults.push('sideways scroll in ' + e.tagName);
  }
  if (document.documentElement.scrollWidth > window.innerWidth + 1) faults.push('the document scrolls sideways');
  // Texts that fit one line at a width of 8 characters must not take more lines.
  for (const e of page.querySelectorAll('h1, h2, h3, button, [data-testid=task-status], span.whitespace-nowrap, th')) {
    const text = e.textContent.trim();
    if (!text || e.offsetParent === null) continue;
    // The text's own line boxes, told apart by their tops.
    const range = document.createRange();
    range.selectNodeContents(e);
    const size = parseFloat(getComputedStyle(e).fontSize);
    const tops = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0).map((r) => r.top).sort((a, b) => a - b);
    let lines = tops.length > 0 ? 1 : 0;
    for (let i = 1; i < tops.length; ++i) if (tops[i] - tops[i - 1] > size * 0.8) ++lines;
    if (lines > 1 && e.getBoundingClientRect().width < 8 * size) {
      faults.push('"' + text.slice(0, 30) + '" wraps to ' + lines + ' lines at ' + Math.round(e.getBoundingClientRect().width) + 'px');
    }
  }
  const boxes = [...page.querySelectorAll(items)].map((e) => [e, e.getBoundingClientRect()]);
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length; ++j) {
      const [a, b] = [boxes[i][1], boxes[j][1]];
      if (boxes[i][0].contains(boxes[j][0]) || boxes[j][0].contains(boxes[i][0])) continue;
      if (a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1) {
        faults.push('overlap: ' + boxes[i][0].dataset.testid + ' and ' + boxes[j][0].dataset.testid);
      }
    }
  }
  return faults;
)JS";

// The elements below `root` (by `css`) whose text contrast is under 4.5:1: the
// text's colour against the first opaque background behind it, both as drawn
// (a canvas resolves any colour syntax).
constexpr const char* k_low_contrast = R"JS(
  const [root, css] = arguments;
  const g = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const rgb = (c) => { g.clearRect(0, 0, 1, 1); g.fillStyle = '#000'; g.fillStyle = c; g.fillRect(0, 0, 1, 1); return [...g.getImageData(0, 0, 1, 1).data]; };
  const lum = ([r, gg, b]) => [r, gg, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const behind = (e) => {
    for (; e; e = e.parentElement) {
      const c = getComputedStyle(e).backgroundColor;
      g.clearRect(0, 0, 1, 1); g.fillStyle = c; g.fillRect(0, 0, 1, 1);
      if (g.getImageData(0, 0, 1, 1).data[3] > 200) return c;
    }
    return getComputedStyle(document.body).backgroundColor;
  };
  const low = [];
  for (const e of document.querySelector(root).querySelectorAll(css)) {
    if (e.offsetParent === null) continue;
    const a = lum(rgb(getComputedStyle(e).color)), b = lum(rgb(behind(e)));
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    if (ratio < 4.5) low.push(e.tagName + ' "' + e.textContent.trim().slice(0, 24) + '" ' + ratio.toFixed(2));
  }
  return low;
)JS";

// Pictures at both sizes, with the layout checked at each.
// A second picture at each size shows `below` (scrolled to the top of the view).
void pictures_at_both_sizes(WindowSession& s, const std::string& root, const std::string& items,
                            const std::string& stem, const std::string& below) {
  for (const auto& [w, h] : {std::pair{900, 600}, {1440, 900}}) {
    WindowSize size(s, w, h);
    ASSERT_TRUE(size.reached) << w << "x" << h;
    EXPECT_TRUE(
        s.wait_for("return document.querySelector(" + Json(root).dump() + ").getBoundingClientRect().width > 0"));
    EXPECT_EQ(s.execute(k_layout_faults, {root, items}), Json::array()) << w << "x" << h;
    const std::string at = std::to_string(w) + "x" + std::to_string(h);
    screenshot(s, stem + "-" + at + ".png");
    s.execute("document.querySelector(arguments[0]).scrollIntoView({block: 'start', behavior: 'instant'}); return true",
              {below});
    screenshot(s, stem + "-" + at + "-lower.png");
    s.execute("document.querySelector(arguments[0]).scrollIntoView({block: 'start', behavior: 'instant'}); return true",
              {root});
  }
}

void wait_for_file(const fs::path& p) {
  for (int i = 0; i < 100 && !fs::exists(p); ++i) std::this_thread::sleep_for(100ms);
}

// ---- The scheduled-tasks page (its changes go into jobs.json with the gateway down) ----

void prepare_tasks(const fs::path& home) {
  // The stored one-time job is moved a day ahead of the test's own day, so
  // that the export imports again (OpenClaw refuses a one-time job past due).
  std::string jobs(k_openclaw_jobs);
  const std::string_view stored_at = "2026-12-16T00:41:40.000Z";
  jobs.replace(jobs.find(stored_at), stored_at.size(), *rfc3339_utc_from_ms(now_ms() + 86'400'000));
  write_text(home / ".openclaw/cron/jobs.json", jobs);
  // Three failed runs, written with blanks after the colons.
  std::string log;
  for (int i = 1; i <= 3; ++i) {
    log += "{\"ts\": " + std::to_string(1797380400000 + i * 60000) + ", \"jobId\": \"" + k_failing_job +
           "\", \"action\": \"finished\", \"status\": \"error\", \"error\": \"model unreachable\", \"durationMs\": "
           "1200}\n";
  }
  write_text(home / ".openclaw/cron/runs" / (std::string(k_failing_job) + ".jsonl"), log);
}

class TasksPageOnPort18789 : public ::testing::TestWithParam<Theme> {};

TEST_P(TasksPageOnPort18789, FiguresFormChecksAndFilesInTheRealWindow) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  const Theme& theme = GetParam();
  const std::string stem = std::string("tasks-") + theme.name;
  WindowSession s(stem, theme.env, prepare_tasks);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 30s));
  ASSERT_TRUE(open_page(s, "scheduled").has_value());
  const std::string card = std::string("[data-testid=task-card][data-task-id=\"") + k_failing_job + "\"]";
  ASSERT_TRUE(s.wait_for("return !!document.querySelector(" + Json(card).dump() + ")", 15s))
      << s.execute("return document.body.innerText").dump();

  // The card and the summary count the same three failed runs.
  EXPECT_TRUE(shows(s, card + " [data-testid=task-runs]", "累计运行 3 次"));
  EXPECT_TRUE(shows(s, card + " [data-testid=task-health]", "0%"));
  EXPECT_TRUE(shows(s, card, "3 次执行异常"));
  EXPECT_TRUE(shows(s, "[data-testid=task-summary]", "0%"));
  EXPECT_TRUE(shows(s, "[data-testid=task-summary]", "在最近 3 次运行中出现 3 次异常"));
  // A task without runs has no health figure yet.
  EXPECT_TRUE(shows(
      s, "[data-testid=task-card]:not([data-task-id=\"" + std::string(k_failing_job) + "\"]) [data-testid=task-health]",
      "—"));

  EXPECT_EQ(s.execute(k_low_contrast, {"[data-testid=scheduled-page]",
                                       "select, input:not([type=checkbox]), h1, h3, p, [data-testid=task-card] div"}),
            Json::array());
  pictures_at_both_sizes(s, "[data-testid=scheduled-page]",
                         "[data-testid=task-card], [data-testid=task-name], [data-testid=task-actions]", stem,
                         "[data-testid=task-grid]");

  // An empty form says in an alert what it needs, marks the empty fields and
  // sends nothing.
  const Json jobs_before = Json::parse(read_text(s.home() / ".openclaw/cron/jobs.json"));
  click(s, "[data-testid=task-create]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=task-form]')", 5s));
  click(s, "[data-testid=task-submit]");
  EXPECT_EQ(accept_alert(s), "请完整填写任务名称、指令与调度周期。");
  EXPECT_TRUE(s.wait_for("return document.activeElement.name === 'name'"));
  EXPECT_EQ(s.execute(k_marked_fields), Json::array({"name", "command", "schedule"}));
  EXPECT_EQ(Json::parse(read_text(s.home() / ".openclaw/cron/jobs.json")), jobs_before);
  EXPECT_EQ(
      s.execute(k_low_contrast, {"[data-testid=task-form]",
                                 "label, label span, input:not([type=checkbox]), textarea, [data-testid=cron-check]"}),
      Json::array());

  // The schedule check in the user's language, refused and then accepted.
  type_into(s, "[data-testid=task-form] input[name=name]", "window task");
  type_into(s, "[data-testid=task-form] textarea[name=command]", "say done");
  type_into(s, "[data-testid=task-form] input[name=schedule]", "0 25 * * *");
  EXPECT_TRUE(shows(s, "[data-testid=cron-check]", "小时字段“25”无效"));
  screenshot(s, stem + "-form-refused.png");
  type_into(s, "[data-testid=task-form] input[name=schedule]", k_select_all_and_erase + std::string("every 90m"));
  EXPECT_TRUE(shows(s, "[data-testid=cron-check]", "固定间隔 · 接下来运行："));
  EXPECT_EQ(s.execute(k_marked_fields), Json::array());
  s.execute(k_mark_toasts_seen);
  click(s, "[data-testid=task-submit]");
  ASSERT_TRUE(s.wait_for(
      "return [...document.querySelectorAll('[data-testid=task-name]')].some(e => e.textContent === 'window task')",
      20s));
  // One toast for one action.
  EXPECT_TRUE(s.wait_for("return " + std::string(k_new_toasts) + ".length === 1", 5s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.execute("return [..." + std::string(k_new_toasts) + "].map(t => t.textContent)"),
            Json::array({"任务创建成功"}));
  Json jobs = Json::parse(read_text(s.home() / ".openclaw/cron/jobs.json"))["jobs"];
  ASSERT_EQ(jobs.size(), jobs_before["jobs"].size() + 1);
  EXPECT_EQ(jobs.back()["schedule"]["kind"], "every");
  EXPECT_EQ(jobs.back()["schedule"]["everyMs"], 5400000);

  // Export through the native save dialog: every task, as stored.
  const fs::path out = s.home() / "tasks-export.json";
  click(s, "[data-testid=task-export]");
  ASSERT_TRUE(type_into_chooser(s.program_pid(), 'a', out.string()));
  wait_for_file(out);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(Json::parse(read_text(out))["jobs"], jobs);

  // Import the same file: the tasks come in again with ids of their own.
  click(s, "[data-testid=task-import]");
  ASSERT_TRUE(type_into_chooser(s.program_pid(), 'l', out.string()));
  ASSERT_TRUE(s.wait_for("return [..." + std::string(k_toasts) + "].some(t => t.textContent.includes('已导入 " +
                             std::to_string(jobs.size()) + " 个任务'))",
                         20s))
      << s.execute("return [..." + std::string(k_toasts) + "].map(t => t.textContent)").dump();
  const Json after = Json::parse(read_text(s.home() / ".openclaw/cron/jobs.json"))["jobs"];
  ASSERT_EQ(after.size(), 2 * jobs.size());
  EXPECT_NE(after.back()["id"], jobs.back()["id"]);
  EXPECT_EQ(after.back()["name"], "window task");
  screenshot(s, stem + "-imported.png");

  // A file that is not a tasks file is refused with the reason.
  const fs::path bad = s.home() / "not-tasks.json";
  write_text(bad,
             R"({"version": 1, "jobs": [{"id": "x", "name": "x", "schedule": {"kind": "daily"}, "payload": {}}]})");
  click(s, "[data-testid=task-import]");
  ASSERT_TRUE(type_into_chooser(s.program_pid(), 'l', bad.string()));
  EXPECT_TRUE(s.wait_for("return [..." + std::string(k_toasts) +
                             "].some(t => t.textContent.includes('导入任务失败') && "
                             "t.textContent.includes('\"daily\" is not one OpenClaw runs'))",
                         20s))
      << s.execute("return [..." + std::string(k_toasts) + "].map(t => t.textContent)").dump();
  EXPECT_EQ(Json::parse(read_text(s.home() / ".openclaw/cron/jobs.json"))["jobs"].size(), after.size());
}

INSTANTIATE_TEST_SUITE_P(Themes, TasksPageOnPort18789, ::testing::Values(k_light, k_dark), theme_name);

// ---- The cost page ----

std::string priced_reply(std::int64_t at_ms, std::uint64_t input) {
  return Json({{"type", "message"},
               {"timestamp", *rfc3339_utc_from_ms(at_ms)},
               {"message",
                {{"role", "assistant"},
                 {"provider", "openai"},
                 {"model", "gpt-4o"},
                 {"usage", {{"input", input}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}}}}}})
             .dump() +
         "\n";
}

// $27.23 spent this month against the $20 default limit, with prices configured.
void prepare_cost(const fs::path& home) {
  const std::int64_t now = now_ms(), day = 86'400'000;
  write_text(home / ".openclaw/agents/main/sessions/a.jsonl",
             priced_reply(now - 60'000, 1'000'000) + priced_reply(now - 10 * day, 9'892'000));
  write_text(home / ".openclaw/openclaw.json", R"({"models":{"providers":{
      "openai":{"models":[{"id":"gpt-4o","contextWindow":128000,"cost":{"input":2.5,"output":10}},
                          {"id":"gpt-4o-mini","contextWindow":128000,"cost":{"input":0.15,"output":0.6}}]},
      "relay":{"models":[{"id":"long-context-model","contextWindow":1000000,"cost":{"input":3,"output":15}}]}}}})");
  write_text(home / ".openclaw/budget.json", R"({"dailyLimit": 100.0, "weeklyLimit": 100.0, "monthlyLimit": 20.0,
      "warningThreshold": 80, "criticalThreshold": 95, "enableAlerts": true, "autoOptimize": false,
      "preferredModels": {"primary": "gpt-4o", "fallback": "gpt-4o-mini", "costThreshold": 0.1}})");
}

class CostPageWindow : public ::testing::TestWithParam<Theme> {};

TEST_P(CostPageWindow, AlertPricesExportAndBudgetFieldsInTheRealWindow) {
  const Theme& theme = GetParam();
  const std::string stem = std::string("cost-") + theme.name;
  WindowSession s(stem, theme.env, prepare_cost);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 30s));
  ASSERT_TRUE(show_debug_pages(s));
  ASSERT_TRUE(open_page(s, "cost").has_value());
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-alert]')", 15s))
      << s.execute("return document.body.innerText").dump();

  EXPECT_TRUE(shows(s, "[data-testid=budget-alert]", "预算严重告警"));
  EXPECT_TRUE(shows(s, "[data-testid=budget-alert]", "本月花费 $27.23，已达预算 $20.00 的 136.2%"));
  EXPECT_EQ(
      s.execute("return [...document.querySelectorAll('[data-testid=price]')].map(e => e.firstChild.textContent)"),
      Json::parse(R"(["gpt-4o", "gpt-4o-mini", "long-context-model"])"));
  EXPECT_TRUE(shows(s, "[data-testid=price-grid]", "长上下文"));
  // Both suggestions together save less than the month cost.
  const double savings = std::stod(text_of(s, "[data-testid=stat-savings] [data-testid=stat-value]").substr(1));
  EXPECT_GT(savings, 0);
  EXPECT_LT(savings, 27.23);
  EXPECT_EQ(
      s.execute(k_low_contrast, {"[data-testid=cost-page]", "h1, h3, p, [role=tab], [data-testid=budget-alert] p"}),
      Json::array());
  pictures_at_both_sizes(s, "[data-testid=cost-page]",
                         "[data-testid^=stat-], [data-testid=price], [data-testid=budget-alert]", stem,
                         "[data-testid=budget-alert]");

  // Acknowledged: hidden, and kept with the budget record.
  s.execute(
      "document.querySelector('[data-testid=budget-alert] button').scrollIntoView({block: 'center'}); return true");
  click(s, "[data-testid=budget-alert] button");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=budget-alert]')", 10s));
  EXPECT_EQ(Json::parse(read_text(s.home() / ".openclaw/budget.json"))["acknowledgedAlerts"],
            Json::array({"monthly-critical"}));

  // The report through the native save dialog, and refused where no file can be.
  const fs::path csv = s.home() / "cost-report.csv";
  s.execute("document.querySelector('[data-testid=export-csv]').scrollIntoView({block: 'center'}); return true");
  click(s, "[data-testid=export-csv]");
  ASSERT_TRUE(type_into_chooser(s.program_pid(), 'a', csv.string()));
  wait_for_file(csv);
  ASSERT_TRUE(fs::exists(csv));
  const std::string report = read_text(csv);
  EXPECT_NE(report.find("openai,gpt-4o,1000000,2.5"), std::string::npos) << report;
  EXPECT_NE(report.find("date,cost"), std::string::npos) << report;
  // (No file can be made in /proc, by root neither.)
  const fs::path refused = "/proc/tarnwick-cost.csv";
  click(s, "[data-testid=export-csv]");
  ASSERT_TRUE(type_into_chooser(s.program_pid(), 'a', refused.string()));
  EXPECT_TRUE(s.wait_for(
      "return [..." + std::string(k_toasts) + "].some(t => t.textContent.includes('导出成本报表失败'))", 20s))
      << s.execute("return [..." + std::string(k_toasts) + "].map(t => t.textContent)").dump();
  EXPECT_FALSE(fs::exists(refused));

  // The budget fields: a cleared field stays empty, typing gives what was typed.
  close_notices(s);
  click(s, "[data-testid=open-budget]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=budget-dialog]')", 5s));
  const std::string daily = "[data-testid=budget-dailyLimit]";
  // Cleared as a user does: all of it selected (ctrl+a), then Backspace.
  type_into(s, daily, k_select_all_and_erase);
  EXPECT_TRUE(s.wait_for("return document.querySelector(" + Json(daily).dump() + ").value === ''", 3s));
  std::this_thread::sleep_for(300ms);  // a render that put a 0 back would have come
  EXPECT_EQ(s.execute("return document.querySelector(arguments[0]).value", {daily}), "");
  type_into(s, daily, "30");
  EXPECT_EQ(s.execute("return document.querySelector(arguments[0]).value", {daily}), "30");
  EXPECT_EQ(s.execute(k_low_contrast, {"[data-testid=budget-dialog]", "label, h4, input[type=number], p"}),
            Json::array());
  screenshot(s, stem + "-budget-dialog.png");
  click(s, "[data-testid=budget-save]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-testid=budget-dialog]')", 10s));
  EXPECT_EQ(Json::parse(read_text(s.home() / ".openclaw/budget.json"))["dailyLimit"], 30.0);
}

INSTANTIATE_TEST_SUITE_P(Themes, CostPageWindow, ::testing::Values(k_light, k_dark), theme_name);

}  // namespace
}  // namespace tarnwick::testing
