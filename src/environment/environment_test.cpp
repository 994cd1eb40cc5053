/*
 * Tests the environment checks against scripts placed by StandinTools inside a ScratchHome. They
 * cover node_major's parsing and find_node_version's order, which tries the PATH before the fixed
 * folders. They also check check_environment's JSON fields and their order, and what
 * check_openclaw_update reports when a tool is missing. The tests that call the checks directly
 * set PATH to the tools' folder, so only those scripts are found.
 */
#include "environment/environment.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::environment {
namespace {

using testing::StandinTools;

TEST(NodeMajor, ReadsTheNumberBeforeTheFirstDot) {
  // Leading "v" characters are skipped, even two, and are not required. The digits must end at a
  // dot or at the end of the text. "v22a.1" gives 0 for the letter, and "v99999999999.1" gives 0
  // because it exceeds the uint32 range.
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"v22.11.0", 22}, {"v21.7.3", 21}, {"v22", 22}, {"vv24.1.0", 24}, {"24.0.0", 24},
      {"v", 0},         {"", 0},         {"vx.1", 0}, {"v22a.1", 0},    {"v99999999999.1", 0},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(node_major(text), want);
  }
}

TEST(FindNodeVersion, TakesTheFirstNodeThatAnswersWithAVersion) {
  testing::ScratchHome home;
  StandinTools on_path;
  StandinTools folder_a;
  StandinTools folder_b;
  // A node on the PATH that prints a warning first falls through to the folders.
  on_path.add("node", "echo 'Warning: something'; echo v24.1.0");
  // This node exits 3 and prints nothing, so the search passes it and reaches folder_b. The
  // missing folder before it is passed over the same way.
  folder_a.add("node", "exit 3");
  folder_b.add_node("v22.12.0");
  const NodeSearch search{on_path.path_value(),
                          {"/nonexistent-folder", folder_a.bin().string(), folder_b.bin().string()}};
  EXPECT_EQ(find_node_version(search), "v22.12.0");
  // The PATH's node wins when it answers.
  on_path.add_node("v24.1.0");
  EXPECT_EQ(find_node_version(search), "v24.1.0");
  // Started directly, with the arguments as they are.
  EXPECT_EQ(on_path.calls("node").back(), std::vector<std::string>{"--version"});
  // Only the failing node on PATH and no extra folders, so no version is found.
  EXPECT_EQ(find_node_version({folder_a.path_value(), {}}), std::nullopt);
}

TEST(CheckEnvironment, IsReadyWithNodeTwentyTwoAndOpenClawWhateverTheAgentHome) {
  testing::ScratchHome home;
  StandinTools tools;
  // Node 21 is below the required major, so node_version_ok and ready stay false during all the
  // openclaw cases.
  tools.add_node("v21.7.3");
  // A tool that exits 0 counts only when it states a version.
  const struct {
    const char* script;
    Json version;
  } answers[] = {
      {"echo ''", nullptr},
      {"echo 'Usage: openclaw [options]'; echo 'garbage 12'", nullptr},
      {"echo 'OpenClaw 2026.3.13 (61d171a)'", "OpenClaw 2026.3.13 (61d171a)"},
  };
  ::setenv("PATH", tools.path_value().c_str(), 1);
  Json s;
  for (const auto& a : answers) {
    SCOPED_TRACE(a.script);
    // Each add replaces the openclaw script before the next check. Empty output and output without
    // a version line both count as not installed.
    tools.add("openclaw", a.script);
    s = to_json(check_environment());
    EXPECT_EQ(s["openclaw_installed"], !a.version.is_null());
    EXPECT_EQ(s["openclaw_version"], a.version);
  }
  EXPECT_EQ(s["node_version"], "v21.7.3");
  EXPECT_EQ(s["node_version_ok"], false);
  EXPECT_EQ(s["ready"], false);

  // Node 22 makes ready true even though the config folder does not exist.
  tools.add_node("v22.0.0");
  s = to_json(check_environment());
  EXPECT_EQ(s["node_version_ok"], true);
  EXPECT_EQ(s["config_dir_exists"], false);
  EXPECT_EQ(s["ready"], true);
  EXPECT_EQ(s["os"], "linux");
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // The comparison is of keys in insertion order, so the Json type must keep the order in which
  // check_environment adds its fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"node_installed", "node_version", "node_version_ok", "openclaw_installed",
                                            "openclaw_version", "config_dir_exists", "ready", "os"}));
}

TEST(CheckOpenClawUpdate, ReportsWhatItCouldNotLearn) {
  testing::ScratchHome home;
  StandinTools tools;
  ::setenv("PATH", tools.path_value().c_str(), 1);
  // With no openclaw found, the check stops before npm is ever started.
  UpdateCheckResult r = check_openclaw_update();
  EXPECT_EQ(r.error, "OpenClaw 未安装");
  EXPECT_TRUE(tools.calls("npm").empty());

  tools.add("openclaw", "echo 'OpenClaw 2026.3.13 (61d171a)'");
  r = check_openclaw_update();  // no npm
  EXPECT_EQ(r.error, "无法获取最新版本信息");
  EXPECT_EQ(r.current_version, "OpenClaw 2026.3.13 (61d171a)");
  EXPECT_EQ(r.latest_version, std::nullopt);
  EXPECT_FALSE(r.update_available);

  // npm prints the version as a JSON string. The quotes are removed, and since the result equals
  // the current release, no update is reported.
  tools.add("npm", "echo '\"2026.3.13\"'");
  r = check_openclaw_update();
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.latest_version, "2026.3.13");
  EXPECT_FALSE(r.update_available);
}

}  // namespace
}  // namespace tarnwick::environment
