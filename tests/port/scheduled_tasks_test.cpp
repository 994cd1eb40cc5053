// The scheduled-task commands on both routes: with the gateway down they edit
// jobs.json; with the real gateway up on port 18789 they go through OpenClaw's
// cron commands, and `openclaw cron list --json` shows what they did.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "platform/clock.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "protocol/gateway_client.h"
#include "shell/runners.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/model_server.h"
#include "support/openclaw_jobs.h"
#include "tasks/cron_cli.h"
#include "tasks/cron_gateway.h"
#include "tasks/task_edit.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

using namespace std::chrono_literals;

std::string describe(const CommandReply& r) { return r ? r->dump() : "error: " + r.error(); }

class TasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value())
        << "port 18789 is taken by a program these tests did not start";
  }
  void TearDown() override { testing::end_processes_with_home(m_home.path()); }

  Json ok(std::string name, Json args = Json::object()) {
    const CommandReply r = m_invoke(name, std::move(args));
    EXPECT_TRUE(r.has_value()) << name << ": " << describe(r);
    return r.value_or(Json(nullptr));
  }
  std::filesystem::path jobs_path() const { return m_home.agent_home() / "cron/jobs.json"; }
  Json jobs_on_disk() const { return Json::parse(testing::read_text(jobs_path()))["jobs"]; }

  testing::PortLock m_lock;
  testing::ScratchHome m_home;
  testing::AppDispatcher m_invoke;
};

Json form_of(const Json& task) {
  Json input = {{"name", task["name"]},
                {"command", task["message"]},
                {"schedule", task["schedule"]},
                {"enabled", task["enabled"]},
                {"payloadKind", task["payloadKind"]}};
  if (task["description"].is_string()) input["description"] = task["description"];
  return input;
}

TEST_F(TasksTest, WithTheGatewayDownEditsTheFileAndKeepsWhatOpenClawStored) {
  EXPECT_EQ(ok("get_scheduled_tasks"), Json::array());
  EXPECT_FALSE(std::filesystem::exists(jobs_path()));  // a read writes nothing
  testing::write_text(jobs_path(), testing::k_openclaw_jobs);
  const Json before = jobs_on_disk();

  const Json created = ok(
      "create_scheduled_task",
      {{"input", {{"name", "new"}, {"command", "say hi"}, {"schedule", "0 9 * * *"}, {"payloadKind", "agentTurn"}}}});
  EXPECT_EQ(created["command"], "[Agent: main] say hi");
  Json jobs = jobs_on_disk();
  ASSERT_EQ(jobs.size(), 5U);
  EXPECT_EQ(jobs[4]["schedule"]["tz"], platform::local_time_zone_name());
  EXPECT_EQ(jobs[4]["id"], created["id"]);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(jobs[i], before[i]) << i;  // the others untouched
  struct stat st {};
  ASSERT_EQ(::stat(jobs_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);

  // The page's form, unchanged but for the name: the every job stays one and
  // keeps its description, delivery and state.
  const Json tasks = ok("get_scheduled_tasks");
  Json input = form_of(tasks[0]);
  input["name"] = "every job, renamed";
  const Json renamed = ok("update_scheduled_task", {{"taskId", tasks[0]["id"]}, {"input", input}});
  EXPECT_EQ(renamed["schedule"], "every 600000ms");
  Json want = before[0];
  want["name"] = "every job, renamed";
  want["updatedAtMs"] = jobs_on_disk()[0]["updatedAtMs"];
  EXPECT_EQ(jobs_on_disk()[0], want);

  // Disable, enable, duplicate (empty run state) and delete the job with extras.
  const std::string extras = tasks[2]["id"];
  EXPECT_EQ(ok("disable_scheduled_task", {{"taskId", extras}})["enabled"], false);
  EXPECT_EQ(ok("enable_scheduled_task", {{"taskId", extras}})["enabled"], true);
  const Json copy = ok("duplicate_scheduled_task", {{"taskId", extras}});
  EXPECT_EQ(copy["name"], "renamed (副本)");
  jobs = jobs_on_disk();
  EXPECT_EQ(jobs.back()["failureAlert"], before[2]["failureAlert"]);
  EXPECT_EQ(jobs.back()["payload"], before[2]["payload"]);
  EXPECT_EQ(jobs.back()["state"], Json::object());
  EXPECT_EQ(ok("delete_scheduled_task", {{"taskId", extras}}), nullptr);
  EXPECT_EQ(jobs_on_disk().size(), 5U);

  for (const char* command :
       {"update_scheduled_task", "enable_scheduled_task", "delete_scheduled_task", "duplicate_scheduled_task"}) {
    Json args = {{"taskId", "nobody"}, {"input", Json::object()}};
    EXPECT_EQ(m_invoke(command, args), CommandReply(std::unexpected(std::string("Task not found")))) << command;
  }
  {
    // A run never goes into the file: the log says that it is refused.
    testing::LogCapture log("tarnwick::commands::scheduled_tasks=info");
    EXPECT_EQ(m_invoke("trigger_scheduled_task", {{"taskId", extras}}),
              CommandReply(std::unexpected(
                  std::string("The gateway is not running: a task runs now only through the running gateway"))));
    const std::string& text = log.text();
    EXPECT_EQ(text.find("jobs.json"), std::string::npos) << text;
    EXPECT_NE(text.find("cron.run: the gateway is not running ("), std::string::npos) << text;
    EXPECT_NE(text.find("); the run is refused, as a task runs now only through the running gateway\n"),
              std::string::npos)
        << text;
  }
  // OpenClaw cannot stop a run; the other three work without the gateway.
  const CommandReply stop = m_invoke("stop_running_task", {{"taskId", "a"}});
  ASSERT_FALSE(stop.has_value());
  EXPECT_NE(stop.error().find("无法停止"), std::string::npos) << stop.error();
  EXPECT_EQ(ok("validate_cron_expression", {{"expression", "* * * * *"}})["valid"], true);
  EXPECT_EQ(Json::parse(ok("export_scheduled_tasks", Json::object()).get<std::string>())["jobs"], jobs_on_disk());
  const CommandReply not_tasks = m_invoke("import_scheduled_tasks", {{"config", "[]"}});
  ASSERT_FALSE(not_tasks.has_value());
  EXPECT_TRUE(not_tasks.error().starts_with("Not a tasks file: ")) << not_tasks.error();

  // Statistics from the run logs.
  testing::write_text(m_home.agent_home() / "cron/runs/a7842c24-2349-4e31-99a5-c8f2a579ed75.jsonl",
                      std::string(testing::k_openclaw_run_ok) + "\n" + std::string(testing::k_openclaw_run_error) +
                          "\n" + std::string(testing::k_openclaw_run_ok) + "\n");
  const Json stats = ok("get_task_stats");
  EXPECT_EQ(stats["total"], 5);
  EXPECT_EQ(stats["running"], 0);
  EXPECT_EQ(stats["totalRuns"], 3);
  EXPECT_NEAR(stats["successRate"].get<double>(), 200.0 / 3, 1e-9);
  EXPECT_EQ(ok("get_scheduled_tasks")[1]["runCount"], 3);
  EXPECT_EQ(ok("get_task_executions", {{"query", Json::object({{"limit", 2}})}}).size(), 2U);

  {
    // An import while the gateway is down goes into the file whole, and the log says so.
    testing::LogCapture log("tarnwick::commands::scheduled_tasks=info");
    const std::size_t stored = jobs_on_disk().size();
    const Json one = ok("export_scheduled_tasks", {{"taskIds", {tasks[0]["id"]}}});
    ASSERT_EQ(ok("import_scheduled_tasks", {{"config", one}}).size(), 1U);
    EXPECT_EQ(jobs_on_disk().size(), stored + 1);
    const std::string& text = log.text();
    EXPECT_NE(text.find("cron.add: the gateway is not running ("), std::string::npos) << text;
    EXPECT_NE(text.find("); every task of the import goes into jobs.json\n"), std::string::npos) << text;
  }

  // A file that does not parse fails every command the same way and stays.
  testing::write_text(jobs_path(), "{\"version\":1,\"jobs\":[");
  const CommandReply broken = m_invoke("get_scheduled_tasks");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("Failed to parse jobs.json: ")) << broken.error();
  EXPECT_EQ(
      m_invoke("create_scheduled_task", {{"input", {{"name", "n"}, {"command", "c"}, {"schedule", "0 9 * * *"}}}}),
      broken);
  EXPECT_EQ(testing::read_text(jobs_path()), "{\"version\":1,\"jobs\":[");
}

// The real gateway, with a model provider of our own on 127.0.0.1.
class TasksWithGateway : public TasksTest {
 protected:
  void SetUp() override {
    TasksTest::SetUp();
    if (HasFatalFailure()) return;
    TARNWICK_REQUIRE_PEERS(peers);
    testing::install_peers(m_home, peers);
    m_server.reply("cron run done");
    testing::write_model_config(m_home.agent_home(), m_server,
                                // A stored token: a start that has to store one changes the
                                // configuration under the starting gateway, which restarts.
                                {{"gateway", {{"bind", "loopback"}, {"auth", {{"token", std::string(48, 'a')}}}}},
                                 {"discovery", {{"mdns", {{"mode", "off"}}}}},
                                 {"update", {{"checkOnStart", false}}}});
  }
  // What the gateway holds, asked on our own connection (the command line
  // misses the gateway's handshake time on a loaded machine).
  Json gateway_call(std::string method, Json params) {
    protocol::GatewayRequest request;
    request.method = std::move(method);
    request.params = std::move(params);
    const auto answer = protocol::gateway_call_blocking(m_pool.get_executor(), std::move(request));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error().text);
    return answer.value_or(Json::object());
  }
  Json cron_list() { return gateway_call("cron.list", {{"includeDisabled", true}})["jobs"]; }
  static const Json* job_in(const Json& jobs, const Json& id) {
    for (const auto& j : jobs) {
      if (j["id"] == id) return &j;
    }
    return nullptr;
  }
  testing::ModelServer m_server;
  boost::asio::thread_pool m_pool{2};
};

TEST_F(TasksWithGateway, ChangesGoThroughOpenClawWhileItRunsAndTheFileWhileItIsDown) {
  // Down: a job that only OpenClaw knows members of, and one of ours, land in the file.
  testing::write_text(jobs_path(), testing::k_openclaw_jobs);
  const Json by_file = ok("create_scheduled_task", {{"input",
                                                     {{"name", "made while down"},
                                                      {"command", "tick"},
                                                      {"schedule", "*/30 * * * *"},
                                                      {"payloadKind", "systemEvent"}}}});
  // An agent turn made while down, on a home with no messaging channel: it is
  // delivered nowhere, as OpenClaw's `cron add --no-deliver` stores it.
  const Json turn_by_file =
      ok("create_scheduled_task",
         {{"input", {{"name", "agent turn made while down"}, {"command", "say done"}, {"schedule", "0 8 * * *"}}}});
  EXPECT_EQ(jobs_on_disk().back()["delivery"], (Json{{"mode", "none"}, {"channel", "last"}}));
  const CommandReply started = m_invoke("start_service");
  ASSERT_TRUE(started.has_value()) << describe(started);
  ASSERT_TRUE(testing::eventually([] { return tasks::gateway_answers(); }, 60s));

  // The started gateway lists both, every member of the job with extras kept.
  Json listed = cron_list();
  const Json original = Json::parse(testing::k_openclaw_jobs)["jobs"][2];
  ASSERT_NE(job_in(listed, by_file["id"]), nullptr);
  ASSERT_NE(job_in(listed, original["id"]), nullptr);
  EXPECT_EQ((*job_in(listed, original["id"]))["failureAlert"], original["failureAlert"]);

  // Up: create, rename, disable, duplicate and delete through OpenClaw.
  const Json created = ok(
      "create_scheduled_task",
      {{"input", {{"name", "made while up"}, {"command", "report"}, {"schedule", "0 7 * * *"}, {"description", "d"}}}});
  Json task = ok("get_scheduled_tasks");
  Json input = form_of(task[2]);  // the job with extras
  input["name"] = "renamed by Tarnwick";
  EXPECT_EQ(ok("update_scheduled_task", {{"taskId", original["id"]}, {"input", input}})["name"], "renamed by Tarnwick");
  // The gateway restarts under the open connection: the next change opens a new one.
  const CommandReply restarted = m_invoke("restart_service");
  ASSERT_TRUE(restarted.has_value()) << describe(restarted);
  ASSERT_TRUE(testing::eventually([] { return tasks::gateway_answers(); }, 60s));
  EXPECT_EQ(ok("disable_scheduled_task", {{"taskId", created["id"]}})["enabled"], false);
  const Json copy = ok("duplicate_scheduled_task", {{"taskId", original["id"]}});
  ok("delete_scheduled_task", {{"taskId", by_file["id"]}});
  // A schedule in one of OpenClaw's own forms, and that task moved through a file.
  const Json every = ok("create_scheduled_task",
                        {{"input", {{"name", "every two hours"}, {"command", "tick"}, {"schedule", "every 2h"}}}});
  const auto moved = m_home.path() / "moved.json";
  EXPECT_EQ(ok("export_scheduled_tasks", {{"taskIds", {every["id"]}}, {"path", moved.string()}}), moved.string());
  const Json imported = ok("import_scheduled_tasks", {{"config", ""}, {"path", moved.string()}});
  ASSERT_EQ(imported.size(), 1u) << imported.dump();
  EXPECT_NE(imported[0]["id"], every["id"]);  // OpenClaw gives an added job its own id
  EXPECT_EQ(imported[0]["name"], "every two hours");
  // A file whose second task the gateway refuses (a main-session job of an
  // agent that is not the default one) adds none of its three.
  Json three = {{"version", 1}, {"jobs", Json::array()}};
  for (const char* name : {"first of three", "second of three", "third of three"}) {
    Json job = Json::parse(testing::k_openclaw_jobs)["jobs"][1];
    job["name"] = name;
    three["jobs"].push_back(job);
  }
  three["jobs"][1]["agentId"] = "someone-else";
  const CommandReply partial = m_invoke("import_scheduled_tasks", {{"config", three.dump()}});
  ASSERT_FALSE(partial.has_value());
  EXPECT_NE(partial.error().find("\"second of three\" was refused"), std::string::npos) << partial.error();
  EXPECT_NE(partial.error().find("nothing was imported"), std::string::npos) << partial.error();
  for (const auto& j : cron_list()) {
    EXPECT_EQ(j["name"].get<std::string>().find("of three"), std::string::npos) << j.dump();
  }

  listed = cron_list();
  for (const Json& id : {every["id"], imported[0]["id"]}) {
    const Json* j = job_in(listed, id);
    ASSERT_NE(j, nullptr) << id;
    EXPECT_EQ((*j)["schedule"]["kind"], "every") << j->dump();
    EXPECT_EQ((*j)["schedule"]["everyMs"], 7200000) << j->dump();
  }
  const Json* made = job_in(listed, created["id"]);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ((*made)["enabled"], false);
  EXPECT_EQ((*made)["description"], "d");
  EXPECT_EQ((*made)["schedule"]["tz"], platform::local_time_zone_name());
  const Json* edited = job_in(listed, original["id"]);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ((*edited)["name"], "renamed by Tarnwick");
  for (const char* kept : {"schedule", "payload", "failureAlert", "delivery", "description"}) {
    EXPECT_EQ((*edited)[kept], original[kept]) << kept;
  }
  const Json* copied = job_in(listed, copy["id"]);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ((*copied)["failureAlert"], original["failureAlert"]);
  EXPECT_EQ((*copied)["payload"], original["payload"]);
  EXPECT_EQ(job_in(listed, by_file["id"]), nullptr);

  // A run now of the agent turn made in the file: it goes to our model and,
  // with no channel to announce to, ends "ok".
  const Json run = ok("trigger_scheduled_task", {{"taskId", turn_by_file["id"]}});
  EXPECT_EQ(run["status"], "running");
  EXPECT_EQ(run["taskId"], turn_by_file["id"]);
  const std::string id = turn_by_file["id"];
  Json runs;
  EXPECT_TRUE(testing::eventually(
      [&] {
        runs = ok("get_task_executions", {{"query", {{"taskId", id}, {"limit", 5}}}});
        return !runs.empty();
      },
      120s));
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0]["status"], "ok") << runs[0].dump();
  EXPECT_EQ(runs[0]["output"], "cron run done");
  EXPECT_FALSE(m_server.completions().empty());
  // The agent turn made through OpenClaw's `cron add` is delivered nowhere too,
  // and its run ends "ok".
  EXPECT_EQ((*made)["delivery"]["mode"], "none") << made->dump();
  const std::string made_id = created["id"];
  EXPECT_EQ(ok("trigger_scheduled_task", {{"taskId", made_id}})["status"], "running");
  Json made_runs;
  EXPECT_TRUE(testing::eventually(
      [&] {
        made_runs = ok("get_task_executions", {{"query", {{"taskId", made_id}, {"limit", 5}}}});
        return !made_runs.empty();
      },
      120s));
  ASSERT_EQ(made_runs.size(), 1U);
  EXPECT_EQ(made_runs[0]["status"], "ok") << made_runs[0].dump();

  // The statistics count what the run logs hold (the seeded jobs that were due
  // ran on their own when the gateway started).
  unsigned total = 0, good = 0, bad = 0;
  for (const auto& r : ok("get_task_executions", {{"query", Json::object({{"limit", 1000}})}})) {
    ++total;
    good += r["status"] == "ok";
    bad += r["status"] == "error";
  }
  const Json stats = ok("get_task_stats");
  EXPECT_EQ(stats["totalRuns"], total);
  EXPECT_DOUBLE_EQ(stats["successRate"].get<double>(), 100.0 * good / (good + bad));
  for (const auto& t : ok("get_scheduled_tasks")) {
    if (t["id"] == id) {
      EXPECT_EQ(t["runCount"], 1);
    }
  }
  const CommandReply unknown = m_invoke("trigger_scheduled_task", {{"taskId", "nobody"}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().find("unknown cron job id"), std::string::npos) << unknown.error();

  // The command lines of the fallback route, run by the real OpenClaw: texts
  // that look like its options ("--version" prints its version, "--dev" and
  // "--profile" pick another home) arrive as the values they are.
  // The command line must finish the gateway's handshake within the gateway's
  // own 3 s; a Node.js start on a loaded machine can miss that, and then the
  // gateway closes the connection before anything was sent: such a run is
  // tried again.
  const auto cli = [](const std::vector<std::string>& args) {
    auto r = shell::run_openclaw(args);
    for (int retry = 0;
         retry < 3 && !r && r.error().find("gateway connect failed: Error: gateway closed (1000)") != std::string::npos;
         ++retry) {
      r = shell::run_openclaw(args);
    }
    return r;
  };
  tasks::TaskInput odd;
  odd.name = "--version";
  odd.command = "-V";
  odd.description = "--dev";
  odd.schedule = "0 6 * * *";
  const auto added = cli(tasks::cli_add_args(odd, platform::local_time_zone_name()));
  ASSERT_TRUE(added.has_value()) << added.error();
  const auto added_job = tasks::json_in_output(*added);
  ASSERT_TRUE(added_job && added_job->is_object() && added_job->contains("id")) << *added;
  const std::string odd_id = (*added_job)["id"];
  Json odd_list = cron_list();
  const Json* odd_job = job_in(odd_list, odd_id);
  ASSERT_NE(odd_job, nullptr) << *added;
  EXPECT_EQ(odd_job->value("name", Json()), "--version") << odd_job->dump();
  EXPECT_EQ(odd_job->value("description", Json()), "--dev") << odd_job->dump();
  EXPECT_EQ(odd_job->value("payload", Json::object()).value("message", Json()), "-V") << odd_job->dump();
  tasks::TaskChange rename;
  rename.name = "--profile";
  rename.message = "--help";
  const auto edited_odd = cli(tasks::cli_edit_args(odd_id, rename));
  ASSERT_TRUE(edited_odd.has_value()) << edited_odd.error();
  odd_list = cron_list();
  odd_job = job_in(odd_list, odd_id);
  ASSERT_NE(odd_job, nullptr);
  EXPECT_EQ(odd_job->value("name", Json()), "--profile") << odd_job->dump();
  EXPECT_EQ(odd_job->value("payload", Json::object()).value("message", Json()), "--help") << odd_job->dump();
  ASSERT_TRUE(cli(tasks::cli_job_args({"cron", "rm"}, odd_id)).has_value());
  EXPECT_EQ(job_in(cron_list(), odd_id), nullptr);

  // A device key file that is not ours is set aside and a new identity made:
  // the change still goes through the gateway.
  protocol::close_gateway_connection();
  const auto device = m_home.path() / ".tarnwick/gateway-device.json";
  testing::write_text(device, "not a key");
  EXPECT_EQ(ok("enable_scheduled_task", {{"taskId", made_id}})["enabled"], true);
  EXPECT_EQ((*job_in(cron_list(), created["id"]))["enabled"], true);
  EXPECT_NE(testing::read_text(device), "not a key");
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(device.parent_path())) {
    kept = kept || (e.path().filename().string().starts_with("gateway-device.json.broken-") &&
                    testing::read_text(e.path()) == "not a key");
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(ok("stop_service"), Json("服务已停止"));
}

}  // namespace
}  // namespace tarnwick
