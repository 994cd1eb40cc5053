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
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_digest = "5a0c0f3e-7d7b-4a55-9c1e-2f0d6f1b9a01";
constexpr const char* k_paused = "8e2b6a4c-0c55-4f0e-bb0e-6f1d2c3e4a02";

// Two tasks: one that ran 25 times and comes again, one switched off; in the
// cost files, a month spent past its limit.
void prepare_home(const fs::path& home) {
  const std::int64_t now = now_ms();
  const Json jobs{
      {"version", 1},
      {"jobs",
       Json::array({{{"id", k_digest},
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
    runs += Json{{"ts", now - (25 - i) * 3'600'000}, {"jobId", k_digest}, {"action", "finished"}, {"status", "ok"},
                 {"summary", "digest " + std::to_string(i)}, {"durationMs", 1000}}
                .dump() +
            "\n";
  }
  write_text(home / ".openclaw/cron/runs" / (std::string(k_digest) + ".jsonl"), runs);
  // 10 million input tokens of gpt-4o at $2.50 each million: $25 of a $20 month.
  const Json priced{{"type", "message"},
                    {"timestamp", *rfc3339_utc_from_ms(now - 60'000)},
                    {"message",
                     {{"role", "assistant"},
                      {"provider", "openai"},
                      {"model", "gpt-4o"},
                      {"usage", {{"input", 10'000'000}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}}}}}};
  write_text(home / ".openclaw/agents/main/sessions/spend.jsonl", priced.dump() + "\n");
  write_text(home / ".openclaw/openclaw.json", R"({"models":{"providers":{
      "openai":{"models":[{"id":"gpt-4o","contextWindow":128000,"cost":{"input":2.5,"output":10}}]}}}})");
  write_text(home / ".openclaw/budget.json", R"({"dailyLimit": 100.0, "weeklyLimit": 100.0, "monthlyLimit": 20.0,
      "warningThreshold": 80, "criticalThreshold": 95, "enableAlerts": true, "autoOptimize": false,
      "preferredModels": {"primary": "gpt-4o", "fallback": "gpt-4o-mini", "costThreshold": 0.1}})");
}

std::string text_of(WindowSession& s, const std::string& css) {
  const Json text = s.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", Json::array({css}));
  return text.is_string() ? text.get<std::string>() : "(none)";
}

void choose_language(WindowSession& s, const std::string& code) {
  click(s, "[data-testid=language-menu]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-language=" + code + "]')"));
  click(s, "[data-language=" + code + "]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-language]') && document.documentElement.lang === '" + code + "'"));
}

// The fill drawn behind an element (every background up to the page laid over
// the one behind it) and its text's contrast against it: [luminance, ratio].
constexpr const char* k_fill = R"JS(
  const g = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const parse = (c) => {
    g.clearRect(0, 0, 1, 1); g.fillStyle = c; g.fillRect(0, 0, 1, 1);
    const d = g.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const lum = ([r, gg, b]) => [r, gg, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const e = document.querySelector(arguments[0]);
  const layers = [];
  for (let x = e; x; x = x.parentElement) {
    const c = parse(getComputedStyle(x).backgroundColor);
    if (c[3] > 0) { layers.push(c); if (c[3] >= 1) break; }
  }
  let bg = [2, 6, 23];
  for (const c of layers.reverse()) bg = bg.map((v, i) => v * (1 - c[3]) + c[i] * c[3]);
  const [hi, lo] = [lum(parse(getComputedStyle(e).color)), lum(bg)].sort((a, b) => b - a);
  return [lum(bg), (hi + 0.05) / (lo + 0.05)];
)JS";

// One window per theme, shared by the tests of that theme.
class StatusReview : public ::testing::TestWithParam<Theme> {
 protected:
  void SetUp() override {
    auto& window = windows[GetParam().name];
    if (!window) {
      window = std::make_unique<WindowSession>(std::string("status-") + GetParam().name, GetParam().env, prepare_home);
      ASSERT_TRUE(window->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
      ASSERT_TRUE(show_debug_pages(*window));
    }
    s = window.get();
    dark = s->execute("return matchMedia('(prefers-color-scheme: dark)').matches").get<bool>();
    ASSERT_EQ(dark, std::string(GetParam().name) == "dark");
  }
  static void TearDownTestSuite() { windows.clear(); }
  std::string shot(const std::string& what) { return std::string("status-") + GetParam().name + "-" + what + ".png"; }
  static inline std::map<std::string, std::unique_ptr<WindowSession>> windows;
  WindowSession* s = nullptr;
  bool dark = false;
};

// The delete confirmation names the task; the history says it holds the
// newest 24 of the 25 runs the card counts; the command sits a blank after its
// English label; in the dark, the enable button of the disabled task is dark.
TEST_P(StatusReview, TheTasksPageSaysWhatItShows) {
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  const std::string digest = std::string("[data-testid=task-card][data-task-id=\"") + k_digest + "\"]";
  const std::string paused = std::string("[data-testid=task-card][data-task-id=\"") + k_paused + "\"]";
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('" + paused + " [data-testid=task-toggle]')", 20s)) << page_report(*s);
  EXPECT_EQ(text_of(*s, digest + " [data-testid=task-runs]"), "累计运行 25 次");

  if (dark) {
    const Json fill = s->execute(k_fill, Json::array({paused + " [data-testid=task-toggle]"}));
    EXPECT_LE(fill[0].get<double>(), 0.4) << "a light fill: " << fill.dump();
    EXPECT_GE(fill[1].get<double>(), 4.5) << fill.dump();
  }
  screenshot(*s, shot("tasks"));

  click(*s, digest + " button[title='删除任务']");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog]')", 5s)) << page_report(*s);
  const std::string dialog = "return document.querySelector('[role=dialog]').textContent";
  EXPECT_NE(s->execute(dialog).get<std::string>().find("“nightly digest”"), std::string::npos) << s->execute(dialog).dump();
  screenshot(*s, shot("task-delete"));
  press_key(*s, "\xEE\x80\x8C");  // Escape
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[role=dialog]')", 5s));

  click(*s, "[data-testid=tab-history]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=run-row]').length === 24", 15s)) << page_report(*s);
  const std::string history = "return document.querySelector('[data-testid=history]').textContent";
  EXPECT_NE(s->execute(history).get<std::string>().find("显示最近 24 次运行中的 24 条"), std::string::npos)
      << s->execute(history).get<std::string>().substr(0, 200);
  screenshot(*s, shot("history-count"));
  click(*s, "[data-testid=tab-overview]");

  choose_language(*s, "en-US");
  const std::string command = "return document.querySelector('" + digest + " [data-testid=task-command]').parentElement.textContent";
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
  ASSERT_TRUE(s->wait_for("return [...document.querySelectorAll('[data-testid=price]')].some(p => p.textContent.includes('$2.50'))", 10s))
      << page_report(*s);
  screenshot(*s, shot("cost-budget"));

  const fs::path config = s->home() / ".openclaw/openclaw.json";
  const std::string before = read_text(config);
  write_text(config, R"({"models":{"providers":{
      "openai":{"models":[{"id":"gpt-4o","contextWindow":128000,"cost":{"input":3.75,"output":10}}]}}}})");
  click(*s, "[data-testid=cost-refresh]");
  EXPECT_TRUE(s->wait_for("return [...document.querySelectorAll('[data-testid=price]')].some(p => p.textContent.includes('$3.75'))", 20s))
      << page_report(*s);
  screenshot(*s, shot("cost-prices"));
  write_text(config, before);
}

INSTANTIATE_TEST_SUITE_P(Themes, StatusReview, ::testing::Values(k_light, k_dark), theme_name);

// HOME and PATH of this process for as long as the object lives (the
// window's program has its own).
class Environment {
 public:
  Environment(const fs::path& home, const std::string& path) {
    for (auto& [name, old] : m_saved) {
      if (const char* v = std::getenv(name)) old = v;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
  }
  ~Environment() {
    for (const auto& [name, old] : m_saved) ::setenv(name, old.c_str(), 1);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::pair<const char*, std::string> m_saved[2] = {{"HOME", {}}, {"PATH", {}}};
};

// With the port free no gateway runs: a task it was running 40 minutes ago,
// due again 36 minutes ago, neither runs nor comes.
TEST(StatusReviewOnPort18789, WithTheGatewayStoppedTheTasksPageSaysNothingRuns) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  const std::int64_t now = now_ms();
  WindowSession s("status-stopped", {}, [&](const fs::path& home) {
    prepare_home(home);
    Json jobs = Json::parse(read_text(home / ".openclaw/cron/jobs.json"));
    jobs["jobs"][0]["state"] = {{"runningAtMs", now - 40 * 60'000}, {"nextRunAtMs", now - 36 * 60'000}, {"lastRunAtMs", now - 41 * 60'000}};
    write_text(home / ".openclaw/cron/jobs.json", jobs.dump(2));
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "scheduled", 30s));
  const std::string digest = std::string("[data-testid=task-card][data-task-id=\"") + k_digest + "\"]";
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('" + digest + "')", 20s)) << page_report(s);
  EXPECT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=tasks-gateway-stopped]')", 15s)) << page_report(s);
  EXPECT_NE(text_of(s, "[data-testid=tasks-gateway-stopped]").find("定时任务不会执行"), std::string::npos);
  EXPECT_EQ(s.execute("return document.querySelector('" + digest + " [data-testid=task-status]').dataset.status"), "interrupted");
  EXPECT_EQ(text_of(s, digest + " [data-testid=task-next-run]"), "--");
  const Json summary = s.execute("return [...document.querySelectorAll('[data-testid=summary-value]')].map(e => e.textContent)");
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
    fs::create_directories(home / ".local/bin");
    fs::create_directories(home / ".npm-global/bin");
    fs::create_symlink(peers.node_bin_dir / "node", home / ".local/bin/node");
    fs::create_symlink(peers.openclaw_bin, home / ".npm-global/bin/openclaw");
    write_text(home / ".openclaw/openclaw.json",
               Json{{"gateway", {{"mode", "local"}, {"bind", "loopback"}, {"auth", {{"token", std::string(48, 'c')}}}}},
                    {"discovery", {{"mdns", {{"mode", "off"}}}}},
                    {"update", {{"checkOnStart", false}}},
                    {"channels",
                     {{"telegram", {{"enabled", true}, {"botToken", "123456:tarnwick-status"}, {"proxy", "http://127.0.0.1:9"}}}}}}
                   .dump(2));
  });
  struct EndedAtExit {
    fs::path home;
    ~EndedAtExit() { end_processes_with_home(home); }
  } gateway_ended{s.home()};
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  Environment env(s.home(), (s.home() / ".npm-global/bin").string() + ":" + peers.path_value());
  AppDispatcher app;
  const dispatch::CommandReply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(eventually([] { return tasks::gateway_answers(); }, 60s));

  ASSERT_TRUE(open_page(s, "channels", 30s));
  const auto state = [&](const char* id) { return text_of(s, std::string("[data-channel=") + id + "] [data-testid=channel-state]"); };
  EXPECT_TRUE(s.wait_for("return document.querySelector('[data-channel=telegram] [data-testid=channel-state]')?.textContent === '已启用 · 未测试'",
                         20s))
      << state("telegram");
  EXPECT_EQ(state("feishu"), "未配置");
  EXPECT_EQ(state("discord"), "未配置");
  click(s, "[data-tab=overview]");
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=channel-activity]').dataset.state"), "untested");

  click(s, "[data-testid=channel-test]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=channel-test-result]')", 120s)) << page_report(s);
  EXPECT_NE(text_of(s, "[data-testid=channel-test-result]").find("telegram 未连接"), std::string::npos);
  EXPECT_EQ(state("telegram"), "连接失败");
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=channel-activity]').dataset.state"), "failing");
  EXPECT_EQ(text_of(s, "[data-testid=channel-activity]").find("正在监听消息事件"), std::string::npos);
  screenshot(s, "status-channel-failing.png");

  click(s, "[data-channel=feishu]");
  ASSERT_TRUE(s.wait_for("return document.querySelector('[data-testid=channel-activity]')?.dataset.state === 'unconfigured'", 10s))
      << page_report(s);
  const std::string feishu = s.execute("return document.querySelector('[data-testid=channel-activity]').parentElement.textContent");
  EXPECT_NE(feishu.find("尚未填写凭据"), std::string::npos) << feishu;
  EXPECT_EQ(feishu.find("凭据安全存储"), std::string::npos) << feishu;
  screenshot(s, "status-channel-unconfigured.png");
  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick::testing
