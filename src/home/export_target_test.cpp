/*
 * Drives three export commands through the app dispatcher against targets inside the agent home or
 * ~/.tarnwick, reached directly or through links. Each target must be refused with the same
 * message, and every guarded document must stay as it was. A link that points elsewhere must still
 * be written through.
 */
#include "home/export_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::home {
namespace {

namespace fs = std::filesystem;

// Every export that writes where the user says, against places that would
// replace a document of OpenClaw's or ours: refused, every document as it was.
TEST(ExportTarget, NoExportReplacesADocumentOfTheAgentHomeOrOursNorWritesThroughALinkToOne) {
  testing::ScratchHome home;
  testing::AppDispatcher app;
  const fs::path config = home.agent_home() / "openclaw.json";
  const fs::path jobs = home.agent_home() / "cron/jobs.json";
  const fs::path device = home.path() / ".tarnwick/gateway-device.json";
  const std::string config_text = R"({"gateway": {"mode": "local"}})";
  const std::string jobs_text = R"({"version": 1, "jobs": []})";
  testing::write_text(config, config_text);
  testing::write_text(jobs, jobs_text);
  testing::write_text(device, "{}");
  fs::create_directories(home.path() / "out");
  fs::create_symlink(config, home.path() / "out/link-to-config.csv");
  // A dangling link into the agent home must be refused too, since writing through it would create
  // new.csv there.
  fs::create_symlink(home.agent_home() / "new.csv", home.path() / "out/dangling-into-home.csv");
  // A link to a folder makes out/cron-folder/jobs.json land on the real jobs.json.
  fs::create_symlink(home.agent_home() / "cron", home.path() / "out/cron-folder");
  fs::create_symlink(device, home.path() / "out/link-to-device.json");

  const std::function<Json(const fs::path&)> exports[] = {
      [](const fs::path& p) {
        return Json{{"name", "get_cost_summary"}, {"args", {{"period", "week"}, {"exportPath", p}}}};
      },
      [](const fs::path& p) {
        return Json{{"name", "export_config"}, {"args", {{"path", p}}}};
      },
      [](const fs::path& p) {
        return Json{{"name", "export_scheduled_tasks"}, {"args", {{"path", p}}}};
      },
  };
  // Each of the three exports is tried on six targets: the config itself, a link to it, a dangling
  // link, a path through a linked folder, a link into ~/.tarnwick, and a new file in the agent
  // home.
  const fs::path targets[] = {config,
                              home.path() / "out/link-to-config.csv",
                              home.path() / "out/dangling-into-home.csv",
                              home.path() / "out/cron-folder/jobs.json",
                              home.path() / "out/link-to-device.json",
                              home.agent_home() / "report.csv"};
  for (const auto& make : exports) {
    for (const auto& target : targets) {
      const Json call = make(target);
      SCOPED_TRACE(call.dump());
      const dispatch::CommandReply r = app(call["name"], call["args"]);
      ASSERT_FALSE(r.has_value()) << r->dump();
      EXPECT_NE(r.error().find("an export is never written there"), std::string::npos) << r.error();
      EXPECT_EQ(testing::read_text(config), config_text);
      EXPECT_EQ(testing::read_text(jobs), jobs_text);
      EXPECT_EQ(testing::read_text(device), "{}");
      // Neither the dangling link's target nor report.csv may have been created.
      EXPECT_FALSE(fs::exists(home.agent_home() / "new.csv"));
      EXPECT_FALSE(fs::exists(home.agent_home() / "report.csv"));
    }
    // Anywhere else, through a link too, the export is written.
    const fs::path mine = home.path() / "mine/report";
    fs::create_directories(mine.parent_path());
    // The link is made for each export and removed afterwards, so each export writes a fresh
    // mine/report through it.
    fs::create_symlink(mine, home.path() / "out/link-to-mine");
    const Json call = make(home.path() / "out/link-to-mine");
    const dispatch::CommandReply r = app(call["name"], call["args"]);
    EXPECT_TRUE(r.has_value()) << call.dump() << ": " << r.error();
    // The export lands as a regular file at the link's target.
    EXPECT_TRUE(fs::is_regular_file(mine));
    fs::remove(mine);
    fs::remove(home.path() / "out/link-to-mine");
  }
}

}  // namespace
}  // namespace tarnwick::home
