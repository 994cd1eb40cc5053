// Start-up logging, seen from outside: the developer tool runs the same start-up
// steps and one command, and we read what reaches standard error.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace tarnwick::app {
namespace {

struct ToolRun {
  std::string out, err;
  int code;
};

// Runs the tool named by TARNWICK_INVOKE with two arguments, the command name and its JSON
// arguments, and the given environment changes. A missing variable or a failed launch comes back
// as status -1 with the reason in err, so the assertion on code shows why.
ToolRun invoke(const std::vector<platform::EnvChange>& env, const std::string& name, const std::string& args = "{}") {
  const auto tool = platform::get_env("TARNWICK_INVOKE");
  if (!tool) return {"", "TARNWICK_INVOKE not set", -1};
  auto r = platform::run_captured({*tool, {name, args}, env});
  if (!r) return {"", r.error().text, -1};
  return {r->out, r->err, r->status.code};
}

TEST(StartupLogging, FilterAndStyleVariablesShapeWhatIsWritten) {
  testing::ScratchHome home;
  using E = std::vector<platform::EnvChange>;
  // Both variables are cleared in every case, so the settings of whoever runs the tests cannot
  // reach a case. Each case's own changes are appended after them.
  const E unset = {{"TARNWICK_LOG", std::nullopt}, {"TARNWICK_LOG_STYLE", std::nullopt}};
  struct Case {
    E env;
    bool startup_line, updater_info, colours;
  };
  const Case cases[] = {
      {unset, true, true, false},
      {{{"TARNWICK_LOG", "warn"}}, false, false, false},
      {{{"TARNWICK_LOG", ""}}, false, false, false},
      {{{"TARNWICK_LOG", "tarnwick::commands::app_updater=debug"}}, false, true, false},
      {{{"TARNWICK_LOG", "info/当前应用"}}, false, true, false},
      {{{"TARNWICK_LOG_STYLE", "always"}}, true, true, true},
      {{{"TARNWICK_LOG_STYLE", "Always"}}, true, true, false},  // not a terminal: automatic means none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "" : c.env[0].name + "=" + c.env[0].value.value_or("<unset>"));
    E env = unset;
    env.insert(env.end(), c.env.begin(), c.env.end());
    const ToolRun r = invoke(env, "get_app_version");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\"1.0.2\"\n");
    // The text before the message is the target in brackets, so this also checks that the line is
    // logged under "tarnwick".
    const auto startup = r.err.find("tarnwick] 🦞 Tarnwick 启动");
    EXPECT_EQ(startup != std::string::npos, c.startup_line) << r.err;
    if (c.startup_line) {
      // No newline before the start-up line means nothing was written to standard error before it.
      EXPECT_EQ(r.err.substr(0, startup).find('\n'), std::string::npos) << "the start-up line comes first";
    }
    EXPECT_EQ(r.err.find("tarnwick::commands::app_updater] [App更新] 当前应用版本: 1.0.2") != std::string::npos,
              c.updater_info)
        << r.err;
    // ESC followed by "[" starts a colour sequence. Only the exact spelling "always" forces colour
    // here; "Always" gets none, since standard error is captured rather than a terminal.
    EXPECT_EQ(r.err.find("\x1b[") != std::string::npos, c.colours) << r.err;
  }
}

TEST(StartupLogging, BadDirectivesAreReportedAndSkipped) {
  testing::ScratchHome home;
  // "x=loud" names an unknown level. The tool warns about it and keeps the rest of the filter, so
  // "info" still lets the start-up line through.
  const ToolRun r = invoke({{"TARNWICK_LOG", "info,x=loud"}, {"TARNWICK_LOG_STYLE", std::nullopt}}, "get_app_version");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("warning: invalid log filter directive 'loud', ignoring it"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("🦞 Tarnwick 启动"), std::string::npos);
}

TEST(InvokeTool, PrintsRejectionsOnStandardErrorWithStatusOne) {
  testing::ScratchHome home;
  // Logging is off, so standard error holds only the rejection and can be compared whole.
  const ToolRun r = invoke({{"TARNWICK_LOG", "off"}}, "no_such_command");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\"Command no_such_command not found\"\n");
}

}  // namespace
}  // namespace tarnwick::app
