// What the channels, tasks and cost pages say in the real window is what is so:
// a channel reads as connected only after its test passed against the running
// gateway (a Telegram bot whose requests all go to a closed port reads as not
// connected once tested), an unconfigured one as such; with the gateway stopped
// the tasks page says no task runs and shows neither the run the gateway left
// nor a past next run as going on; the run history says it lists the newest
// runs beside a card that counts more; the delete confirmation names its task,
// the command preview keeps its blank in English, and a disabled task's enable
// button is dark in the dark; the cost page's budget figure agrees with its
// alert past 100 %, and its refresh reads the prices again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "tasks/cron_gateway.h"
#include "util/utc_time.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/port_lock.h"
#include "window/seeded_home.h"
#include "window/text_contrast.h"
#include "window/themed_windows.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_digest = "5a0c0f3e-7d7b-4a55-9c1e-2f0d6f1b9a01";
constexpr const char* k_paused = "8e2b6a4c-0c55-4f0e-bb0e-6f1d2c3e4a02";

// Two tasks: one that ran 25 times and comes again, one switched off; in the
// cost files, a month spent past its limit ($25 of $20).
void prepare_home(const fs::path& home) {
  const std::int64_t now = now_ms();
  const Json jobs{{"version", 1},
                  {"jobs", Json::array({{{"id", k_digest},
                                         {"name", "nightly digest"},
                                         {"enabled", true},
                                         {"createdAtMs", now - 86'400'000},
                                         {"updatedAtMs", now - 86'400'000},
                                         {"schedule", {{"kind", "cron"}, {"expr", "0 2 * * *"}}},
                                         {"sessionTarget", "isolated"},
                                         {"wakeMode", "now"},
                                         {"payload", {{"kind", "agentTurn"}, {"message", "send the digest"}}},
                                         {"state", {{"nextRunAtMs", now + 3'600'000}, {"lastRunAtMs", now - 60'000}}}},
                                        {{"id", k_paused},
                                         {"name", "paused sync"},
                                         {"enabled", false},
                                         {"createdAtMs", now - 86'400'000},
                                         {"updatedAtMs", now - 86'400'000},
                                         {"schedule", {{"kind", "cron"}, {"expr", "*/5 * * * *"}}},
                                         {"sessionTarget", "isolated"},
                                         {"wakeMode", "now"},
                                         {"payload", {{"kind", "agentTurn"}, {"message", "sync"}}},
                                         {"state", Json::object()}}})}};
  write_text(home / ".openclaw/cron/jobs.json", jobs.dump(2));
  std::string runs;
  for (int i = 0; i < 25; ++i) {
    runs +=
        Json{{"ts", now - (25 - i) * 3'600'000},         {"jobId", k_digest}, {"action", "finished"}, {"status", "ok"},
             {"summary", "digest " + std::to_string(i)}, {"durationMs", 1000}}
            .dump() +
        "\n";
  }
  write_text(home / ".openclaw/cron/runs" / (std::string(k_digest) + ".jsonl"), runs);
  spend_past_the_budget(home);
}

constexpr char k_prefix[] = "status";
class StatusReview : public ThemedWindows<k_prefix, prepare_home> {};

// The delete confirmation names the task; the history says it holds the
// newest 24 of the 25 runs the card counts; the command sits a blank after its
// English label; in the dark, the enable button of the disabled task is dark.
TEST_P(StatusReview, TheTasksPageSaysWhatItShows) {
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  const std::string digest = std::string("[data-testid=task-card][data-task-id=\"") + k_digest + "\"]";
  const std::string paused = std::string("[data-testid=task-card][data-task-id=\"") + k_paused + "\"]";
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('" + paused + " [data-testid=task-toggle]')", 20s))
      << page_report(*s);
  EXPECT_EQ(text_of(*s, digest + " [data-testid=task-runs]"), "累计运行 25 次");

  if (dark) {
    // Neither a light fill nor text under 4.5:1 on it.
    EXPECT_EQ(s->execute(k_dark_fills, Json::array({paused + " [data-testid=task-toggle]"})), Json::array());
  }
  screenshot(*s, shot("tasks"));

  click(*s, digest + " button[title='删除任务']");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog]')", 5s)) << page_report(*s);
  const std::string dialog = "return document.querySelector('[role=dialog]').textContent";
  EXPECT_NE(s->execute(dialog).get<std::string>().find("“nightly digest”"), std::string::npos)
      << s->execute(dialog).dump();
  screenshot(*s, shot("task-delete"));
  close_with_escape(*s);

  click(*s, "[data-testid=tab-history]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=run-row]').length === 24", 15s))
      << page_report(*s);
  const std::string history = "return document.querySelector('[data-testid=history]').textContent";
  EXPECT_NE(s->execute(history).get<std::string>().find("显示最近 24 次运行中的 24 条"), std::string::npos)
      << s->execute(history).get<std::string>().substr(0, 200);
  screenshot(*s, shot("history-count"));
  click(*s, "[data-testid=tab-overview]");

  choose_language(*s, "en-US");
  const std::string command =
      "return document.querySelector('" + digest + " [data-testid=task-command]').parentElement.textContent";
  ASSERT_TRUE(s->wait_for(command + ".startsWith('Command')", 10s)) << s->execute(command).dump();
  EXPECT_EQ(s->execute(command), "Command: [Agent: main] send the digest");
  screenshot(*s, shot("tasks-en"));
  choose_language(*s, "zh-CN");
}

// The month's $25 of $20: the figure beside the bar says what the alert says;
// a price changed in the file shows after the refresh.
TEST_P(StatusReview, TheCostPagesFiguresAgreeAndItsRefreshReadsThePrices) {
  ASSERT_TRUE(open_page(*s, "cost", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=budget-alert]')", 20s)) << page_report(*s);
  ASSERT_TRUE(s->wait_for("return document.querySelector('[data-testid=budget-use]').textContent !== '0.0%'", 10s));
  const std::string alert = text_of(*s, "[data-testid=budget-alert]");
  EXPECT_NE(alert.find("125.0"), std::string::npos) << alert;
  EXPECT_EQ(text_of(*s, "[data-testid=budget-use]"), "125.0%") << alert;
  ASSERT_TRUE(s->wait_for(
      "return [...document.querySelectorAll('[data-testid=price]')].some(p => p.textContent.includes('$2.50'))", 10s))
      << page_report(*s);
  screenshot(*s, shot("cost-budget"));

  const fs::path config = s->home() / ".openclaw/openclaw.json";
  const std::string before = read_text(config);
  write_text(config, R"({"models":{"providers":{
      "openai":{"models":[{"id":"gpt-4o","contextWindow":128000,"cost":{"input":3.75,"output":10}}]}}}})");
  click(*s, "[data-testid=cost-refresh]");
  EXPECT_TRUE(s->wait_for(
      "return [...document.querySelectorAll('[data-testid=price]')].some(p => p.textContent.includes('$3.75'))", 20s))
      << page_report(*s);
  screenshot(*s, shot("cost-prices"));
  write_text(config, before);
}

INSTANTIATE_TEST_SUITE_P(Themes, StatusReview, ::testing::Values(k_light, k_dark), theme_name);

// With the port free no gateway runs: a task it was running 40 minutes ago,
// due again 36 minutes ago, neither runs nor comes.
TEST(StatusReviewOnPort18789, WithTheGatewayStoppedTheTasksPageSaysNothingRuns) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  const std::int64_t now = now_ms();
  WindowSession s("status-stopped", {}, [&](const fs::path& home) {
    prepare_home(home);
    Json jobs = Json::parse(read_text(home / ".openclaw/cron/jobs.json"));
    jobs["jobs"][0]["state"] = {
        {"runningAtMs", now - 40 * 60'000}, {"nextRunAtMs", now - 36 * 60'000}, {"lastRunAtMs", now - 41 * 60'000}};
    write_text(home / ".openclaw/cron/jobs.json", jobs.dump(2));
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "scheduled", 30s));
  const std::string digest = std::string("[data-testid=task-card][data-task-id=\"") + k_digest + "\"]";
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('" + digest + "')", 20s)) << page_report(s);
  EXPECT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=tasks-gateway-stopped]')", 15s))
      << page_report(s);
  EXPECT_NE(text_of(s, "[data-testid=tasks-gateway-stopped]").find("定时任务不会执行"), std::string::npos);
  EXPECT_EQ(s.execute("return document.querySelector('" + digest + " [data-testid=task-status]').dataset.status"),
            "interrupted");
  EXPECT_EQ(text_of(s, digest + " [data-testid=task-next-run]"), "--");
  const Json summary =
      s.execute("return [...document.querySelectorAll('[data-testid=summary-value]')].map(e => e.textContent)");
  EXPECT_EQ(summary[1], "0") << summary.dump();
  EXPECT_EQ(summary[3], "--") << summary.dump();
  screenshot(s, "status-tasks-gateway-stopped.png");
}

// A running gateway with a Telegram bot whose every request goes to a closed
// loopback port: the channel reads as not tested, then, once its test fails,
// as not connected; Feishu, with nothing set, as not configured.
TEST(StatusReviewOnPort18789, AChannelReadsWhatItsTestFound) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  TARNWICK_REQUIRE_PEERS(peers);
  WindowSession s("status-channels", {"PATH=" + peers.path_value()}, [&](const fs::path& home) {
    link_openclaw(home, peers);
    write_text(home / ".openclaw/openclaw.json",
               gateway_with_a_cut_off_telegram('c', "123456:tarnwick-status").dump(2));
  });
  struct EndedAtExit {
    fs::path home;
    ~EndedAtExit() { end_processes_with_home(home); }
  } gateway_ended{s.home()};
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  // HOME and PATH of this process (the window's program has its own).
  EnvFor own_home("HOME", s.home().string());
  EnvFor own_path("PATH", (s.home() / ".npm-global/bin").string() + ":" + peers.path_value());
  AppDispatcher app;
  const dispatch::CommandReply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(eventually([] { return tasks::gateway_answers(); }, 60s));

  ASSERT_TRUE(open_page(s, "channels", 30s));
  const auto state = [&](const char* id) {
    return text_of(s, std::string("[data-channel=") + id + "] [data-testid=channel-state]");
  };
  EXPECT_TRUE(
      s.wait_for("return document.querySelector('[data-channel=telegram] [data-testid=channel-state]')?.textContent "
                 "=== '已启用 · 未测试'",
                 20s))
      << state("telegram");
  EXPECT_EQ(state("feishu"), "未配置");
  EXPECT_EQ(state("discord"), "未配置");
  click(s, "[data-tab=overview]");
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=channel-activity]').dataset.state"), "untested");

  click(s, "[data-testid=channel-test]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=channel-test-result]')", 120s))
      << page_report(s);
  EXPECT_NE(text_of(s, "[data-testid=channel-test-result]").find("telegram 未连接"), std::string::npos);
  EXPECT_EQ(state("telegram"), "连接失败");
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=channel-activity]').dataset.state"), "failing");
  EXPECT_EQ(text_of(s, "[data-testid=channel-activity]").find("正在监听消息事件"), std::string::npos);
  screenshot(s, "status-channel-failing.png");

  click(s, "[data-channel=feishu]");
  ASSERT_TRUE(s.wait_for(
      "return document.querySelector('[data-testid=channel-activity]')?.dataset.state === 'unconfigured'", 10s))
      << page_report(s);
  const std::string feishu =
      s.execute("return document.querySelector('[data-testid=channel-activity]').parentElement.textContent");
  EXPECT_NE(feishu.find("尚未填写凭据"), std::string::npos) << feishu;
  EXPECT_EQ(feishu.find("凭据安全存储"), std::string::npos) << feishu;
  screenshot(s, "status-channel-unconfigured.png");
  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick::testing
