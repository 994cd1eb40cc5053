#include "shell/runners.h"

#include <gtest/gtest.h>

#include "home/paths.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace tarnwick::shell {
namespace {

using testing::ScratchHome;
using testing::write_text;

// Puts a stand-in `openclaw` on PATH that runs `body` as a shell script.
void install_openclaw_stub(const ScratchHome& home, const std::string& body) {
  const auto bin = home.path() / "bin";
  write_text(bin / "openclaw", "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(bin / "openclaw", std::filesystem::perms(0755));
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ::unsetenv("npm_config_prefix");
  ::unsetenv("NPM_CONFIG_PREFIX");
}

// Puts a stand-in PowerShell (`pwsh`) beside it, which runs the script after
// -Command with /bin/sh once it was given the arguments Windows PowerShell takes.
void install_powershell_stub(const ScratchHome& home) {
  const auto bin = home.path() / "bin";
  write_text(bin / "pwsh",
             "#!/bin/sh\n"
             "[ \"$#|$1|$2|$3|$4|$5\" = '6|-NoProfile|-NonInteractive|-ExecutionPolicy|Bypass|-Command' ] || "
             "{ echo \"arguments: $*\" >&2; exit 99; }\n"
             "exec /bin/sh -c \"$6\"\n");
  std::filesystem::permissions(bin / "pwsh", std::filesystem::perms(0755));
}

TEST(Runners, FailureTextsFollowEachRunnersRule) {
  ScratchHome home;
  struct Case {
    std::string script;
    RunResult openclaw, cmd, bash;
  };
  const auto fail = [](std::string t) { return RunResult(std::unexpected(std::move(t))); };
  const Case cases[] = {
      {"exit 1", fail(""), fail("Command failed with exit code: Some(1)"),
       fail("Command failed with exit code: Some(1)")},
      {"printf a; printf b >&2; exit 2", fail("a\nb"), fail("b"), fail("b")},
      {"printf a; exit 2", fail("a"), fail("a"), fail("Command failed with exit code: Some(2)")},
      {"printf ' out \\r\\n'", RunResult(" out \r\n"), RunResult("out"), RunResult("out")},
      {"printf '\\377' >&2; exit 1", fail("\xEF\xBF\xBD"), fail("\xEF\xBF\xBD"), fail("\xEF\xBF\xBD")},
      {"kill -9 $$", fail(""), fail("Command failed with exit code: None (signal 9)"),
       fail("Command failed with exit code: None (signal 9)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    install_openclaw_stub(home, c.script);
    install_powershell_stub(home);
    EXPECT_EQ(run_openclaw({"x"}), c.openclaw);
    EXPECT_EQ(run_cmd(c.script), c.cmd);
    // PowerShell's texts follow cmd's rule: its output stands in for an empty error.
    EXPECT_EQ(run_powershell(c.script), c.cmd);
    EXPECT_EQ(run_bash(c.script), c.bash);
  }
}

TEST(Runners, OpenClawGetsItsArgumentsWholeAndItsEnvironment) {
  ScratchHome home;
  install_openclaw_stub(home,
                        "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; "
                        "echo \"$OPENCLAW_GATEWAY_TOKEN\"; echo \"$PATH\"");
  write_text(home.agent_home() / "openclaw.json", R"({"gateway":{"auth":{"token":"configured"}}})");
  const auto r = run_openclaw({"agent", "回复 OK", "a&b", "line1\nline2", ""});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "[agent][回复 OK][a&b][line1\nline2][]\nconfigured\n" + home::extended_path() + "\n");
}

TEST(Runners, MissingOpenClawAndMissingPrograms) {
  ScratchHome home;
  ::setenv("PATH", "/nonexistent", 1);
  ::unsetenv("npm_config_prefix");
  ::unsetenv("NPM_CONFIG_PREFIX");
  const RunResult missing_openclaw(std::unexpected("找不到 openclaw 命令，请确保已通过 npm install -g openclaw 安装"));
  // Besides PATH and the npm folders of the scratch home, the launcher is looked
  // for in two system folders; where one holds it, that one is found instead.
  if (!std::filesystem::exists("/usr/local/bin/openclaw") && !std::filesystem::exists("/usr/bin/openclaw")) {
    EXPECT_EQ(run_openclaw({"--version"}), missing_openclaw);
  } else {
    EXPECT_NE(run_openclaw({"--version"}), missing_openclaw);
  }
  // A program looked up on PATH alone is surely missing from this one.
  EXPECT_EQ(run_bash("true"), RunResult(std::unexpected("program not found")));
  // node is looked up where the gateway looks: our own PATH, which holds
  // nothing here, then the usual Node.js folders (which may hold a system one).
  if (!platform::find_on_path("node", home::extended_path())) {
    EXPECT_EQ(node_version(), RunResult(std::unexpected("program not found")));
  } else {
    const auto found = node_version();
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_TRUE(found->starts_with("v")) << *found;
  }
  // A launcher that exists but cannot run.
  write_text(home.path() / ".npm-global/bin/openclaw", "not a program");
  const auto r = run_openclaw({"--version"});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("执行 openclaw 失败: ")) << r.error();
}

TEST(Runners, DebugListQuotesAndEscapes) {
  EXPECT_EQ(debug_list({"a", "b \"c\"", "d\\e\nf"}), R"(["a", "b \"c\"", "d\\e\nf"])");
  EXPECT_EQ(debug_list({}), "[]");
}

}  // namespace
}  // namespace tarnwick::shell
