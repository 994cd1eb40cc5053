// Commands that only read create nothing, not even where nothing exists yet;
// where a write creates the agent home, it is the owner's only.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "chat/session_store.h"
#include "shell/awaited_runners.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "tasks/jobs_file.h"

namespace tarnwick::app {
namespace {

namespace fs = std::filesystem;

// Collects every path below root, files and directories alike, relative to root. Two snapshots are
// equal only when nothing was added or removed.
std::set<std::string> everything_under(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(entry.path(), root).string());
  return out;
}

// ScratchHome starts with no agent home, so each read here meets a missing file or directory.
TEST(ReadCommands, CreateNothingWithoutAnAgentHome) {
  testing::ScratchHome home;
  testing::AppDispatcher call;
  const auto before = everything_under(home.path());
  struct Case {
    const char* name;
    Json args;
  };
  // delete_chat_session is here as a deletion of a session that was never there, which must not
  // create the store to find that out.
  const Case cases[] = {
      {"get_scheduled_tasks", Json::object()},
      {"get_task_stats", Json::object()},
      {"get_task_next_run", {{"taskId", "a"}}},
      {"get_task_executions", {{"query", Json::object()}}},
      {"delete_chat_session", {{"sessionId", "chat_1"}}},
      {"get_chat_sessions", Json::object()},
      {"get_chat_history", {{"sessionId", "chat_1"}}},
      {"get_cost_summary", {{"period", "month"}}},
      {"get_budget_config", Json::object()},
      {"get_config", Json::object()},
      {"get_env_value", {{"key", "K"}}},
      {"get_channels_config", Json::object()},
      {"get_installed_skills", Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dispatch::CommandReply r = call(c.name, c.args);
    // A failure is allowed when there is nothing to read, but it must be the command's own answer.
    // A misspelt name or a wrong argument shape here would fail the test instead of passing
    // unnoticed.
    if (!r) {
      // The command's own answer: a name the program does not have runs nothing.
      EXPECT_NE(r.error(), dispatch::not_found_text(c.name));
      EXPECT_EQ(r.error().find("invalid args"), std::string::npos) << r.error();
    }
    // Compared after each command rather than once at the end, so the trace names the first
    // command that created something.
    EXPECT_EQ(everything_under(home.path()), before);
  }
}

// Each case gets a fresh scratch home, so the agent home exists only once the write has made it.
TEST(ReadCommands, AnAgentHomeWeCreateIsOwnerOnly) {
  struct Case {
    const char* name;
    std::function<void(testing::AppDispatcher&)> write;
    const char* made;  // a file the write leaves inside the agent home
  };
  const Case cases[] = {
      {"save_env_value",
       [](testing::AppDispatcher& call) {
         ASSERT_TRUE(call("save_env_value", {{"key", "K"}, {"value", "v"}}).has_value());
       },
       "env"},
      {"a job saved while the gateway is down",
       [](testing::AppDispatcher&) {
         // Edits the jobs file directly, with no dispatcher or gateway. The edit appends one job
         // and reports success.
         ASSERT_TRUE(tasks::edit_jobs_file([](tasks::JobsFile& f) -> std::expected<void, std::string> {
           f.jobs().push_back(Json{{"id", "a"}});
           return {};
         }));
       },
       "cron/jobs.json"},
      {"a chat session registered",
       [](testing::AppDispatcher&) {
         // run_here drives the awaitable registration to its end on this thread. A result of added
         // means the session was new.
         EXPECT_EQ(shell::run_here(chat::register_session("chat_1", "m", 1)), chat::Registered::added);
       },
       "agents/main/sessions/sessions.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchHome home;
    testing::AppDispatcher call;
    c.write(call);
    ASSERT_TRUE(fs::exists(home.agent_home() / c.made));
    // Climbs from the file's directory up to the scratch home, which is not checked. Every
    // directory between must be 0700. For "cron/jobs.json" that is cron and then the agent home.
    for (fs::path dir = (home.agent_home() / c.made).parent_path(); dir != home.path(); dir = dir.parent_path()) {
      EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    }
    // Nothing of ours beside OpenClaw's files.
    for (const auto& name : everything_under(home.agent_home()))
      EXPECT_EQ(name.find(".tarnwick"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarnwick::app
