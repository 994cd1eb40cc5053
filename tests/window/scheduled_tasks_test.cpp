// The tasks page in the real window against the real gateway: a task made in
// the form shows in the list and in the gateway's own cron list, runs from its card
// until its run is done in the history, and keeps its schedule kind, message
// and what only OpenClaw set when it is renamed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <boost/asio/thread_pool.hpp>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "protocol/gateway_client.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "tasks/cron_gateway.h"
#include "window/harness.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// HOME for this process as long as it lives (the window's program has its own).
class HomeFor {
 public:
  explicit HomeFor(const std::filesystem::path& home) {
    if (const char* old = std::getenv("HOME")) m_old = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeFor() { ::setenv("HOME", m_old.c_str(), 1); }

 private:
  std::string m_old;
};

// What the running gateway holds, asked on the gateway's own protocol (the
// command line's start alone can miss the gateway's handshake time on a busy machine).
Json cron_jobs() {
  boost::asio::thread_pool pool(1);
  protocol::GatewayRequest request;
  request.method = "cron.list";
  request.params = {{"includeDisabled", true}};
  const auto list = protocol::gateway_call_blocking(pool.get_executor(), std::move(request));
  EXPECT_TRUE(list.has_value()) << (list ? "" : list.error().text);
  return list.value_or(Json::object()).value("jobs", Json::array());
}

TEST(ScheduledTasksOnPort18789, CreateRunAndRenameATaskFromThePage) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  TARNWICK_REQUIRE_PEERS(peers);
  WindowSession s("scheduled");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));

  // The window's home gets the peers, our model provider and a gateway, which
  // is ended by pid however the test ends.
  HomeFor home(s.home());
  struct EndedAtExit {
    std::filesystem::path home;
    ~EndedAtExit() { end_processes_with_home(home); }
  } gateway_ended{s.home()};
  // The program started before these links: it finds OpenClaw in the npm
  // folder of its home, and Node.js on the PATH its children get.
  const auto bin = s.home() / ".local/bin", npm_bin = s.home() / ".npm-global/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(npm_bin);
  std::filesystem::create_symlink(peers.node_bin_dir / "node", bin / "node");
  std::filesystem::create_symlink(peers.openclaw_bin, npm_bin / "openclaw");
  ::setenv("PATH", (npm_bin.string() + ":" + bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
  ModelServer server;
  server.reply("window run done");
  write_model_config(s.home() / ".openclaw", server,
                     {{"gateway", {{"bind", "loopback"}, {"auth", {{"token", std::string(48, 'b')}}}}},
                      {"discovery", {{"mdns", {{"mode", "off"}}}}},
                      {"update", {{"checkOnStart", false}}}});
  AppDispatcher app;
  const dispatch::CommandReply started = app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(eventually([] { return tasks::gateway_answers(); }, 60s));

  click(s, "[data-testid=sidebar] nav button[data-page=scheduled]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=scheduled-page]')", 10s));
  click(s, "[data-testid=task-create]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=task-form]')", 5s));
  type_into(s, "[data-testid=task-form] input[name=name]", "窗口任务", true);
  type_into(s, "[data-testid=task-form] textarea[name=command]", "say done", true);
  type_into(s, "[data-testid=task-form] input[name=schedule]", "0 9 * * *", true);
  click(s, "[data-testid=task-submit]");
  const std::string card_named =
      "[...document.querySelectorAll('[data-testid=task-card]')].find(c => "
      "c.querySelector('[data-testid=task-name]').textContent === ";
  if (!s.wait_for("return !!" + card_named + "'窗口任务')", 120s)) {
    s.save_screenshot("scheduled-tasks-no-card.png");
    FAIL() << "no card for the new task; the page shows: " << s.execute("return document.body.innerText").dump();
  }
  const std::string id = s.execute("return " + card_named + "'窗口任务').dataset.taskId").get<std::string>();

  Json job;
  for (const auto& j : cron_jobs()) {
    if (j["id"] == id) job = j;
  }
  ASSERT_TRUE(job.is_object()) << "the gateway's cron list does not show " << id;
  EXPECT_EQ(job["payload"], (Json{{"kind", "agentTurn"}, {"message", "say done"}}));
  EXPECT_EQ(job["schedule"]["expr"], "0 9 * * *");
  // This home has no messaging channel: the task is delivered nowhere (an
  // announcing run would end in an error), and the rename below keeps that.
  EXPECT_EQ(job["delivery"]["mode"], "none") << job.dump();

  const std::string card = "document.querySelector('[data-testid=task-card][data-task-id=\"" + id + "\"]')";
  click(s, "[data-testid=task-card][data-task-id=\"" + id + "\"] [data-testid=task-trigger]");
  EXPECT_TRUE(
      s.wait_for("return " + card + ".querySelector('[data-testid=task-status]').dataset.status === 'running'", 30s));
  EXPECT_TRUE(
      s.wait_for("return " + card + ".querySelector('[data-testid=task-status]').dataset.status === 'success'", 120s))
      << s.execute("return " + card + ".textContent").dump();
  click(s, "[data-testid=tab-history]");
  EXPECT_TRUE(s.wait_for("return [...document.querySelectorAll('[data-testid=run-row][data-task=\"" + id +
                             "\"] [data-status]')].some(b => b.dataset.status === 'success')",
                         30s));
  s.save_screenshot("scheduled-tasks-history.png");
  const dispatch::CommandReply runs = app("get_task_executions", {{"query", {{"taskId", id}, {"limit", 5}}}});
  ASSERT_TRUE(runs.has_value()) << runs.error();
  ASSERT_EQ(runs->size(), 1U) << runs->dump();
  EXPECT_EQ((*runs)[0]["status"], "ok") << runs->dump();

  click(s, "[data-testid=tab-overview]");
  ASSERT_TRUE(s.wait_for("return !!" + card, 10s));
  click(s, "[data-testid=task-card][data-task-id=\"" + id + "\"] [data-testid=task-edit]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=task-form]')", 5s));
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=task-form] textarea[name=command]').value"),
            "say done");
  type_into(s, "[data-testid=task-form] input[name=name]", "窗口任务 改名", true);
  click(s, "[data-testid=task-submit]");
  EXPECT_TRUE(s.wait_for("return !!" + card_named + "'窗口任务 改名')", 90s));
  s.save_screenshot("scheduled-tasks.png");

  Json renamed;
  for (const auto& j : cron_jobs()) {
    if (j["id"] == id) renamed = j;
  }
  ASSERT_TRUE(renamed.is_object());
  EXPECT_EQ(renamed["name"], "窗口任务 改名");
  EXPECT_EQ(renamed["schedule"], job["schedule"]);
  EXPECT_EQ(renamed["payload"], job["payload"]);
  EXPECT_EQ(renamed["delivery"]["mode"], "none");
  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick::testing
