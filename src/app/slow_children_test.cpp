// Slow outside tools are awaited, not waited for: with four times as many slow
// children in flight as the pool has workers, a quick command still answers at
// once. (A measure of starvation, not of speed: the slow children sleep ten
// minutes, so the gap is unmistakable even on a loaded machine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/async_child.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::app {

using dispatch::CommandReply;
using dispatch::Dispatcher;

namespace {

TEST(SlowChildren, HoldNoWorkerSoAQuickCommandAnswersAtOnce) {
  struct Tool {
    const char* name;
    const char* body;
  };
  struct Case {
    const char* command;
    Json args;
    const char* slow_tool;     // the stand-in that sleeps
    std::vector<Tool> others;  // stand-ins that answer at once
    // Edits of one document wait for each other: one slow child runs, and the
    // others wait for the document's lock, holding no worker either.
    bool one_at_a_time = false;
    // Files the command needs in the scratch home, and arguments that name them.
    std::function<Json(const std::filesystem::path& home)> in_home = {};
  };
  // The tools that a command runs after its slow one was ended answer at once
  // and fail, so nothing reaches a network or the real npm prefix.
  const Tool npm_fails{"npm", "exit 1"};
  const Tool version{"openclaw", "echo 'OpenClaw 2026.3.13 (61d171a)'"};
  const Json wechat = {{"id", "wechat"}, {"channel_type", "wechat"}, {"enabled", true}, {"config", Json::object()}};
  const Case cases[] = {
      {"install_skill", {{"skillName", "slow"}}, "clawhub", {}},
      {"get_openclaw_version", Json::object(), "openclaw", {}},
      {"check_openclaw_update", Json::object(), "npm", {version}},
      {"check_environment", Json::object(), "openclaw", {{"node", "echo v24.1.0"}}},
      {"check_environment", Json::object(), "node", {}},
      {"run_doctor", Json::object(), "openclaw", {}},
      {"run_system_diagnostics", Json::object(), "openclaw", {}},
      {"get_system_info", Json::object(), "openclaw", {}},
      {"test_ai_connection", Json::object(), "openclaw", {}},
      {"install_openclaw", Json::object(), "npm", {{"node", "echo v24.1.0"}}},
      {"update_openclaw", Json::object(), "openclaw", {npm_fails}},
      {"uninstall_openclaw", Json::object(), "openclaw", {npm_fails}},
      {"init_openclaw_config", Json::object(), "openclaw", {}},
      // The package manager of the last resort, run directly as root, else
      // through a stand-in pkexec.
      {"install_nodejs", Json::object(), "pacman", {{"pkexec", "exec \"$@\""}}},
      {"install_clawhub", Json::object(), "npm", {}},
      {"uninstall_clawhub", Json::object(), "npm", {}},
      {"check_feishu_plugin", Json::object(), "openclaw", {}},
      {"install_feishu_plugin", Json::object(), "openclaw", {}},
      {"save_channel_config", {{"channel", wechat}}, "openclaw", {}},
      {"start_channel_login", {{"channelType", "whatsapp"}}, "openclaw", {}},
      {"validate_openclaw_config", Json::object(), "openclaw", {}},
      {"check_clawhub_installed", Json::object(), "npm", {}},
      // The edits that OpenClaw's validator checks before they are written.
      {"save_agent_settings", {{"changes", {{"logging.level", "debug"}}}}, "openclaw", {}, true},
      {"import_config",
       Json::object(),
       "openclaw",
       {},
       false,
       [](const std::filesystem::path& home) {
         testing::write_text(home / "import.json", R"({"logging": {"level": "info"}})");
         return Json{{"path", (home / "import.json").string()}};
       }},
      {"toggle_skill_enabled",
       Json::object(),
       "openclaw",
       {},
       true,
       [](const std::filesystem::path& home) {
         testing::write_text(home / ".openclaw/skills/demo/SKILL.md",
                             "---\nname: demo\ndescription: A skill of the test\n---\nBody\n");
         return Json{{"skillId", "demo"}, {"enabled", false}};
       }},
  };
  const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
  // The stand-ins' PATH lasts for this test only.
  const testing::KeptPath kept_path;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with a slow " + c.slow_tool);
    testing::ScratchHome home;
    testing::StandinTools tools;
    // Sleeps until the test is over; a call after that (a command going on
    // after its slow child was ended) fails at once.
    tools.add(c.slow_tool, "if [ -e \"$STANDIN_BIN/ended\" ]; then exit 1; fi\nexec sleep 600");
    for (const auto& other : c.others) tools.add(other.name, other.body);
    const Json args = c.in_home ? c.in_home(home.path()) : c.args;
    const unsigned running = c.one_at_a_time ? 1 : 4 * workers;
    ::setenv("PATH", tools.path_value().c_str(), 1);
    testing::NullSink sink;
    Dispatcher dispatcher(testing::AppDispatcher::make_table(), sink, workers);
    // However the case ends, its sleeping children end before the dispatcher.
    struct EndChildren {
      const testing::StandinTools& tools;
      ~EndChildren() {
        std::ofstream(tools.bin() / "ended").put('\n');
        platform::end_window_children();
      }
    } end_children{tools};
    std::vector<std::future<CommandReply>> slow;
    for (unsigned i = 0; i < 4 * workers; ++i) {
      auto done = std::make_shared<std::promise<CommandReply>>();
      slow.push_back(done->get_future());
      dispatcher.invoke(c.command, args, [done](CommandReply r) { done->set_value(std::move(r)); });
    }
    // Wait until every slow child runs (what the next step needs), for at most a minute.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (tools.calls(c.slow_tool).size() < running && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(tools.calls(c.slow_tool).size(), running);
    // A worker held by a slow child would keep a quick call waiting until that
    // child ends (minutes); a busy machine delays it by far less than the bound.
    for (int i = 0; i < 5; ++i) {
      auto done = std::make_shared<std::promise<CommandReply>>();
      auto version = done->get_future();
      dispatcher.invoke("get_app_version", Json::object(), [done](CommandReply r) { done->set_value(std::move(r)); });
      ASSERT_EQ(version.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      ASSERT_TRUE(version.get().has_value());
    }
    for (const auto& f : slow) EXPECT_NE(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(tools.calls(c.slow_tool).size(), running);
    // Ending the children answers every call and leaves nothing running.
    std::ofstream(tools.bin() / "ended").put('\n');
    platform::end_window_children();
    for (auto& f : slow) ASSERT_EQ(f.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  }
}

}  // namespace
}  // namespace tarnwick::app
