// What the tasks page says with the gateway stopped is what is so, in Chinese
// in the small window: an empty page counts no tasks instead of all of them
// enabled; a task that never ran is not called healthy; "立即执行" waits for
// the gateway and says why; a repeat and a single run read as a person says
// them; an empty form says beside each marked field what it lacks; and the
// run history fits the page's width without scrolling sideways.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ports.h"
#include "support/scratch.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_hourly = "1f3c5a7e-0b2d-4e6f-8a1c-3e5a7c9b1d01";
constexpr const char* k_once = "2a4c6e8f-1b3d-4f5a-9c2e-4a6c8e0b2d02";
constexpr const char* k_nightly = "3b5d7f9a-2c4e-4a6b-8d3f-5b7d9f1a3c03";

Json job(const char* id, const char* name, const Json& schedule, const Json& state) {
  const std::int64_t now = now_ms();
  return {{"id", id},
          {"name", name},
          {"enabled", true},
          {"createdAtMs", now - 86'400'000},
          {"updatedAtMs", now - 86'400'000},
          {"schedule", schedule},
          {"sessionTarget", "isolated"},
          {"wakeMode", "now"},
          {"payload", {{"kind", "agentTurn"}, {"message", std::string("run ") + name}}},
          {"state", state}};
}

// An hourly task that never ran, a single run on 20 December, and a nightly
// task with twelve runs whose output is long.
void prepare_tasks(const fs::path& home) {
  const std::int64_t now = now_ms();
  const Json jobs{
      {"version", 1},
      {"jobs",
       Json::array({job(k_hourly, "hourly ping", {{"kind", "every"}, {"everyMs", 3'600'000}}, Json::object()),
                    job(k_once, "one reminder", {{"kind", "at"}, {"at", "2026-12-20T22:41:09.466Z"}}, Json::object()),
                    job(k_nightly, "nightly digest of every mailbox and calendar",
                        {{"kind", "cron"}, {"expr", "0 2 * * *"}}, {{"lastRunAtMs", now - 60'000}})})}};
  write_text(home / ".openclaw/cron/jobs.json", jobs.dump(2));
  std::string runs;
  for (int i = 0; i < 12; ++i) {
    runs += Json{{"ts", now - (12 - i) * 3'600'000},
                 {"jobId", k_nightly},
                 {"action", "finished"},
                 {"status", "ok"},
                 {"summary", "The digest of the night: " + std::string(200, 'x')},
                 {"durationMs", 61'000}}
                .dump() +
            "\n";
  }
  write_text(home / ".openclaw/cron/runs" / (std::string(k_nightly) + ".jsonl"), runs);
}

std::string card(const char* id) { return std::string("[data-testid=task-card][data-task-id=\"") + id + "\"]"; }

TEST(TaskStatesOnPort18789, WithTheGatewayStoppedTheTasksPageSaysWhatIsSo) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  WindowSession s("task-states", {}, prepare_tasks);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  WindowSize small(s, 900, 600);
  ASSERT_TRUE(small.reached);
  ASSERT_TRUE(open_page(s, "scheduled", 30s));
  ASSERT_TRUE(
      s.wait_for("return !!document.querySelector('[data-testid=tasks-gateway-stopped]') && "
                 "document.querySelectorAll('[data-testid=task-card]').length === 3",
                 20s))
      << page_report(s);

  // Never run: neither a health figure nor "运行状态良好".
  EXPECT_EQ(text_of(s, card(k_hourly) + " [data-testid=task-health-note]"), "尚未运行");
  EXPECT_EQ(text_of(s, card(k_nightly) + " [data-testid=task-health-note]"), "运行状态良好");
  // The schedules as a person reads them, the stored text in the tooltip.
  EXPECT_EQ(text_of(s, card(k_hourly) + " [data-testid=task-schedule]"), "每 1 小时");
  const std::string once = text_of(s, card(k_once) + " [data-testid=task-schedule]");
  EXPECT_EQ(once.rfind("单次：12/2", 0), 0U) << once;
  EXPECT_EQ(once.find('Z'), std::string::npos) << once;
  EXPECT_EQ(text_of(s, card(k_nightly) + " [data-testid=task-schedule]"), "0 2 * * *");
  // "立即执行" waits for the gateway, and its tooltip says so.
  const Json trigger = s.execute(
      "const b = document.querySelector(arguments[0]); return [b.disabled, b.title, b.getAttribute('aria-label')]",
      Json::array({card(k_hourly) + " [data-testid=task-trigger]"}));
  EXPECT_EQ(trigger, Json::array({true, "网关未运行，任务无法立即执行", "立即执行"}));
  screenshot(s, "task-states-cards.png");

  // An empty form: the alert, then beside each marked field what it lacks.
  click(s, "[data-testid=task-create]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=task-form]')", 5s));
  click(s, "[data-testid=task-submit]");
  EXPECT_EQ(accept_alert(s), "请完整填写任务名称、指令与调度周期。");
  const std::string said = R"JS(
    return [...document.querySelectorAll('[data-testid=task-form] [aria-invalid=true]')].map((f) => {
      const line = document.getElementById(f.getAttribute('aria-describedby') || '');
      const shown = line && line.getBoundingClientRect().height > 0;
      return f.name + ': ' + (shown ? line.textContent : '(no words)');
    });
  )JS";
  ASSERT_TRUE(s.wait_for("return (() => {" + said + "})().length === 3")) << s.execute(said).dump();
  EXPECT_EQ(s.execute(said), Json::array({"name: 请填写此项", "command: 请填写此项", "schedule: 请填写此项"}));
  screenshot(s, "task-states-form-empty.png");
  type_into(s, "[data-testid=task-form] input[name=name]", "x");
  EXPECT_TRUE(s.wait_for("return (() => {" + said + "})().length === 2")) << s.execute(said).dump();
  close_with_escape(s);

  // The history at 900 x 600: the table fits its card, the output cut short.
  click(s, "[data-testid=tab-history]");
  ASSERT_TRUE(s.wait_for("return document.querySelectorAll('[data-testid=run-row]').length === 12", 15s))
      << page_report(s);
  const Json fit = s.execute(R"JS(
    const box = document.querySelector('[data-testid=history-table]');
    return [box.scrollWidth, box.clientWidth];
  )JS");
  EXPECT_LE(fit[0].get<int>(), fit[1].get<int>()) << fit.dump()
                                                  << s.execute(R"JS(
    const box = document.querySelector('[data-testid=history-table]').getBoundingClientRect();
    return [...document.querySelectorAll('[data-testid=history-table] *')]
      .filter((e) => e.getBoundingClientRect().right > box.right + 1).slice(0, 3).map((e) => e.outerHTML.slice(0, 120));
  )JS")
                                                         .dump();
  screenshot(s, "task-states-history-900.png");
}

// Without a task the coverage does not say that all are enabled.
TEST(TaskStatesOnPort18789, AnEmptyTasksPageCountsNoTasks) {
  WindowPortLock lock;
  WindowSession s("task-states-empty");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "scheduled", 30s));
  const std::string coverage = "return document.querySelector('[data-testid=task-summary]').firstChild.textContent";
  ASSERT_TRUE(s.wait_for(coverage + ".includes('0/0')", 20s)) << page_report(s);
  EXPECT_EQ(s.execute(coverage), "启用覆盖率0/0尚未创建任务");
  screenshot(s, "task-states-empty.png");
}

}  // namespace
}  // namespace tarnwick::testing
