// Every document is changed through the one document edit: each write leaves
// the file with its document's mode (owner-only where it holds keys, else the
// mode it had), and a file that cannot be read is refused and left byte for
// byte, whichever command edits it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/document.h"
#include "cost/budget.h"
#include "home/env_file.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "tasks/jobs_file.h"

namespace tarnwick::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(DocumentEdits, EachWriteKeepsItsDocumentsModeAndEachUnreadableFileIsLeft) {
  testing::ScratchHome home;
  testing::AppDispatcher app;
  const fs::path agent = home.agent_home();
  struct Case {
    const char* what;
    fs::path file;
    std::string before;  // a text the edit can read
    std::function<std::expected<void, std::string>()> edit;
    fs::perms after;
  };
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  const auto wide = owner_only | fs::perms::group_read | fs::perms::others_read;
  const auto command = [&](const char* name, Json args) {
    return [&app, name, args]() -> std::expected<void, std::string> {
      auto r = app(name, args);
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  const Case cases[] = {
      {"openclaw.json", agent / "openclaw.json", "{}",
       [] {
         return config::edit_openclaw_config([](config::Document& doc) {
           return config::set_key_path(doc, {"logging", "level"}, "debug");
         });
       },
       owner_only},
      {"a provider's save", agent / "openclaw.json", "{}",
       command("save_provider", {{"providerName", "p"},
                                 {"baseUrl", "https://api.example/v1"},
                                 {"apiType", "openai-completions"},
                                 {"models", Json::array()}}),
       owner_only},
      {"jobs.json", agent / "cron/jobs.json", R"({"version": 1, "jobs": []})",
       [] {
         return tasks::edit_jobs_file([](tasks::JobsFile& file) -> std::expected<void, std::string> {
           file.jobs().push_back({{"id", "j"}});
           return {};
         });
       },
       owner_only},
      {"an env value", agent / "env", "export A=\"1\"",
       [&] { return home::write_env_value((agent / "env").string(), "B", "2"); }, owner_only},
      {"a channel's clearing", agent / "env", "export OPENCLAW_TELEGRAM_USERID=\"1\"",
       command("clear_channel_config", {{"channelId", "telegram"}}), owner_only},
      {"budget.json", agent / "budget.json", cost::budget_file_text(cost::BudgetConfig{}),
       []() -> std::expected<void, std::string> {
         if (auto saved = cost::save_budget(cost::BudgetConfig{}); !saved) return std::unexpected(saved.error());
         return {};
       },
       wide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(agent / "openclaw.json", "{}");
    write_text(c.file, c.before);
    fs::permissions(c.file, wide);
    const auto written = c.edit();
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(fs::status(c.file).permissions(), c.after);

    // Not UTF-8: refused, left as it is (budget.json's save keeps it aside instead).
    if (c.file.filename() == "budget.json") continue;
    const std::string unreadable = c.before + "\xff";
    write_text(c.file, unreadable);
    fs::permissions(c.file, wide);
    EXPECT_FALSE(c.edit().has_value());
    EXPECT_EQ(read_text(c.file), unreadable);
    EXPECT_EQ(fs::status(c.file).permissions(), wide);
  }
}

}  // namespace
}  // namespace tarnwick::app
