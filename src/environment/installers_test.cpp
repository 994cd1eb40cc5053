// The installers against stand-ins of the package managers, the privilege
// tools, the key tools, npm and node: nothing is installed on the machine.
#include "environment/installers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::environment {
namespace {

using testing::Calls;
using testing::read_text;
using testing::StandinTools;

// The fingerprint the test repository expects for both its deb and rpm keys; k_other_fpr is a
// second 40-character value that differs from it, used where a downloaded key must fail the check.
constexpr const char* k_good_fpr = "0123456789ABCDEF0123456789ABCDEF01234567";
constexpr const char* k_other_fpr = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

// curl: writes a "key" (its fingerprint as text) to the file after -o.
std::string key_download(const std::string& fingerprint) {
  // The loop scans every argument for -o, so the output path is found wherever the installer puts
  // that option. The written key body is only the fingerprint text, which k_gpg's --show-keys
  // prints back as the fpr field, so the installer's comparison sees exactly the value passed
  // here.
  return "out=; while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
         "printf '%s' '" +
         fingerprint + "' > \"$out\"";
}

// gpg: shows the "key" as one primary key with that fingerprint; dearmors by copying.
constexpr const char* k_gpg = R"SH(
last="${@: -1}"
case " $* " in
  *" --show-keys "*) printf 'pub:-:4096:1:AAAA:::::::::\nfpr:::::::::%s:\n' "$(cat "$last")" ;;
  *" --dearmor "*) out=; while [ $# -gt 1 ]; do [ "$1" = -o ] && out="$2"; shift; done; cp "$last" "$out" ;;
esac)SH";

// apt-get: `install` puts a node of the given version into the stand-ins' folder.
std::string apt_get_installing(const std::string& version) {
  // Node appears only when apt-get is asked to install, so a node found afterwards proves the
  // install step ran. `update` and any other subcommand fall through the `if` and exit 0.
  return "if [ \"$1\" = install ]; then\n" +
         StandinTools::installs("node", "[ \"${1:-}\" = --version ] && echo '" + version + "'; exit 0") + "\nfi";
}

// npm: `config get prefix` answers `prefix`; `install` in a project folder puts
// an openclaw answering `version` into its node_modules; `uninstall -g --prefix
// P` removes what `install -g` put into P; `view` answers the release list.
std::string npm(const std::string& prefix, const std::string& version, const std::string& releases = "\"2026.3.13\"") {
  // Each branch looks only at $1. `uninstall` takes $4 as the prefix because the expected call is
  // `uninstall -g --prefix P openclaw`. `install` writes into the current directory's
  // node_modules, which is why the launcher is later expected under the project folder the
  // installer creates.
  return "case \"$1\" in\n"
         "  config) echo '" +
         prefix +
         "' ;;\n"
         "  view) echo '" +
         releases +
         "' ;;\n"
         "  install)\n"
         "    mkdir -p node_modules/openclaw\n"
         "    printf '#!/bin/bash\\necho \"OpenClaw %s (stand-in)\"\\n' '" +
         version +
         "' > node_modules/openclaw/openclaw.mjs\n"
         "    chmod 0755 node_modules/openclaw/openclaw.mjs\n"
         "    echo \"added 1 package\" ;;\n"
         "  uninstall) rm -rf \"$4/lib/node_modules/openclaw\" \"$4/bin/openclaw\" ;;\n"
         "esac";
}

// The ScratchHome member lives for the whole test, while SetUp can be called again inside a test
// to start each table case from the same state.
class Installers : public ::testing::Test {
 protected:
  // Fresh stand-ins (and a fresh log of their calls) every time.
  void SetUp() override {
    // Assigning a new object discards the earlier tools and their call log. The two unsetenv calls
    // then keep an npm prefix from the surrounding environment out of the installer's view.
    tools = std::make_unique<StandinTools>();
    ::unsetenv("npm_config_prefix");
    ::unsetenv("NPM_CONFIG_PREFIX");
    ::setenv("PATH", tools->path_value().c_str(), 1);
    // The repository files go under an etc folder beside the tools' bin rather than the machine's
    // /etc, so writing the keyring and source list needs no privilege.
    const auto etc = tools->bin().parent_path() / "etc";
    // The fields are the deb and rpm base URLs, the fingerprint for each, and then the four target
    // paths that the tests read back as apt_keyring, apt_source, rpm_key and rpm_repo.
    repo = {"https://deb.example.test",
            "https://rpm.example.test",
            k_good_fpr,
            k_good_fpr,
            (etc / "apt/keyrings/nodesource.gpg").string(),
            (etc / "apt/sources.list.d/nodesource.list").string(),
            (etc / "pki/rpm-gpg/NODESOURCE").string(),
            (etc / "yum.repos.d/nodesource-nodejs.repo").string()};
    // The defaults make the apt path succeed. curl serves a key with the expected fingerprint, gpg
    // lists and dearmors it, pkexec runs its arguments with no prompt, and apt-get installs node
    // v22.12.0. Cases then override single tools with add or remove.
    tools->add("curl", key_download(k_good_fpr));
    tools->add("gpg", k_gpg);
    tools->add("pkexec", "exec \"$@\"");
    tools->add("apt-get", apt_get_installing("v22.12.0"));
  }

  // Only the stand-ins' folder is searched afterwards.
  NodeInstall plan(RootRoute route = RootRoute::desktop) const { return {repo, route, {tools->path_value(), {}}}; }

  // The OpenClaw tests put both the global prefix and the user prefix .npm-global under this
  // folder.
  testing::ScratchHome home;
  std::unique_ptr<StandinTools> tools;
  // Filled by SetUp and passed on through plan(); the tests read its paths back to check what the
  // installer wrote.
  NodeRepository repo;
};

TEST_F(Installers, NodeThroughAptWithTheCheckedKeyAndASignedByEntry) {
  const InstallResult r = install_nodejs(plan());
  ASSERT_TRUE(r.success) << r.message << "\n" << r.error.value_or("");
  EXPECT_TRUE(r.message.starts_with("Node.js 安装成功！")) << r.message;
  EXPECT_NE(r.message.find("v22.12.0"), std::string::npos);
  EXPECT_EQ(r.error, std::nullopt);

  // One graphical password prompt for every root step.
  const Calls pkexec = tools->calls("pkexec");
  // One pkexec call that runs `/bin/bash -c` means the key, source-list and apt-get steps share a
  // single script and a single prompt.
  ASSERT_EQ(pkexec.size(), 1u);
  EXPECT_EQ(pkexec[0].at(0), "/bin/bash");
  EXPECT_EQ(pkexec[0].at(1), "-c");
  // The URL is argument 1, not argument 0, so one option is expected before it.
  EXPECT_EQ(tools->calls("curl").at(0).at(1), "https://deb.example.test/gpgkey/nodesource-repo.gpg.key");
  // apt-get is called only for `update` and then `install -y nodejs`, in that order.
  EXPECT_EQ(tools->calls("apt-get"), (Calls{{"update"}, {"install", "-y", "nodejs"}}));
  // The keyring holds exactly the fingerprint text because k_gpg's --dearmor copies the downloaded
  // key unchanged.
  EXPECT_EQ(read_text(repo.apt_keyring), k_good_fpr);
  EXPECT_EQ(read_text(repo.apt_source),
            "deb [signed-by=" + repo.apt_keyring + "] https://deb.example.test/node_22.x nodistro main\n");
  // While pkexec is present, sudo is never tried.
  EXPECT_TRUE(tools->calls("sudo").empty());
}

TEST_F(Installers, NodeFailuresAreReportedWithWhatTheScriptPrinted) {
  struct Case {
    const char* name;
    std::function<void(StandinTools&)> setup;
    const char* error_part;
  };
  // Each case starts from SetUp's working apt path and breaks one thing. error_part is a substring
  // that r.error must contain, while r.message must be the generic failure text.
  const Case cases[] = {
      {"apt-get fails",
       [](StandinTools& t) {
         t.add("apt-get",
               "[ \"$1\" = install ] && { echo 'E: Unable to locate package nodejs' >&2; exit 100; }; exit 0");
       },
       "E: Unable to locate package nodejs"},
      // The script ends well, but the node found afterwards is still the old one.
      {"old node stays",
       [](StandinTools& t) {
         // apt-get exits 0 without installing, and add_node leaves v20.19.2 on PATH. The check
         // after the script therefore finds the old version and names it in the error.
         t.add("apt-get", "exit 0");
         t.add_node("v20.19.2");
       },
       "v20.19.2"},
      {"no node answers",
       [](StandinTools& t) {
         // A node that prints nothing for --version is reported with the placeholder text instead
         // of a version.
         t.add("apt-get", "exit 0");
         t.add("node", "exit 0");
       },
       "（没有）"},
      {"key fingerprint differs", [](StandinTools& t) { t.add("curl", key_download(k_other_fpr)); }, "指纹不符"},
      {"no package manager", [](StandinTools& t) { t.remove("apt-get"); }, "无法检测到支持的包管理器"},
      {"no root route",
       [](StandinTools& t) {
         // With pkexec gone and `sudo -n` failing, no root route is left, and the error names
         // pkexec.
         t.remove("pkexec");
         t.add("sudo", "[ \"$1\" = -n ] && exit 1; exec \"$@\"");
       },
       "pkexec"},
  };
  // SetUp runs before every case because a tool removed or replaced by one case would otherwise
  // still be missing or changed in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup(*tools);
    const InstallResult r = install_nodejs(plan());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Node.js 安装失败");
    EXPECT_NE(r.error.value_or("").find(c.error_part), std::string::npos) << r.error.value_or("");
  }
  // A key that does not match stops before anything is trusted or installed.
  SetUp();
  // After a fresh SetUp, a mismatched key must stop the run before any keyring is written and
  // before apt-get is called.
  tools->add("curl", key_download(k_other_fpr));
  (void)install_nodejs(plan());
  EXPECT_FALSE(std::filesystem::exists(repo.apt_keyring));
  EXPECT_TRUE(tools->calls("apt-get").empty());
}

TEST_F(Installers, NodeRootRoutesInOrder) {
  // Without pkexec, a sudo that needs no password.
  tools->remove("pkexec");
  // This sudo drops a leading -n and runs the rest, so the probe `sudo -n true` succeeds without a
  // password.
  tools->add("sudo", "[ \"$1\" = -n ] && shift; exec \"$@\"");
  ASSERT_TRUE(install_nodejs(plan()).success);
  const Calls sudo = tools->calls("sudo");
  // There are exactly two calls: the `-n true` probe, then `-n /bin/bash …` running the install
  // script, which shows that the probe comes first.
  ASSERT_EQ(sudo.size(), 2u);
  EXPECT_EQ(sudo[0], (std::vector<std::string>{"-n", "true"}));
  EXPECT_EQ(sudo[1].at(0), "-n");
  EXPECT_EQ(sudo[1].at(1), "/bin/bash");

  // As root, neither.
  SetUp();
  // Here sudo always fails. With RootRoute::already_root, neither privilege tool is called, yet
  // apt-get still gets its two calls, so the script ran directly.
  tools->add("sudo", "exit 1");
  ASSERT_TRUE(install_nodejs(plan(RootRoute::already_root)).success);
  EXPECT_TRUE(tools->calls("pkexec").empty());
  EXPECT_TRUE(tools->calls("sudo").empty());
  EXPECT_EQ(tools->calls("apt-get").size(), 2u);
}

TEST_F(Installers, NodeThroughDnfWithTheRpmRepository) {
  tools->remove("apt-get");
  // dnf creates node v22.14.0 only on `install`; every other call exits 0.
  tools->add("dnf", "[ \"$1\" = install ] && { " + StandinTools::installs("node", "echo v22.14.0") + "; }; exit 0");
  const InstallResult r = install_nodejs(plan());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  // Unlike apt, dnf gets no separate update call, only the install.
  EXPECT_EQ(tools->calls("dnf"), (Calls{{"install", "-y", "nodejs"}}));
  // The rpm path downloads its key from a different file name under the rpm base URL.
  EXPECT_EQ(tools->calls("curl").at(0).at(1), "https://rpm.example.test/gpgkey/ns-operations-public.key");
  const std::string repo_file = read_text(repo.rpm_repo);
  // `$basearch` is written literally, for dnf to expand.
  EXPECT_NE(repo_file.find("baseurl=https://rpm.example.test/pub_22.x/nodistro/nodejs/$basearch\n"), std::string::npos);
  // gpgcheck is on, and gpgkey points at the local key file the installer wrote and checked.
  EXPECT_NE(repo_file.find("gpgcheck=1\ngpgkey=file://" + repo.rpm_key + "\n"), std::string::npos);
  EXPECT_EQ(read_text(repo.rpm_key), k_good_fpr);
}

class OpenClawInstallers : public Installers {
 protected:
  void SetUp() override {
    Installers::SetUp();
    // node v24.1.0 satisfies the Node.js check that the OpenClaw installer runs first.
    tools->add_node("v24.1.0");
    // The global prefix starts with an empty, user-owned lib/node_modules, so by default it counts
    // as writable.
    global = home.path() / "global";
    std::filesystem::create_directories(global / "lib/node_modules");
    // The global prefix's commands are on the PATH, as /usr/bin is.
    ::setenv("PATH", (tools->path_value() + ":" + (global / "bin").string()).c_str(), 1);
  }

  // The global prefix as a root-owned /usr looks to a user.
  void make_global_foreign() { testing::make_not_users(global / "lib/node_modules"); }

  // Keeps only the npm calls whose first argument is `install`, dropping config, view and
  // uninstall calls, so tests can compare the install invocations exactly.
  Calls npm_installs() const {
    Calls out;
    for (auto& c : tools->calls("npm")) {
      if (!c.empty() && c[0] == "install") out.push_back(c);
    }
    return out;
  }

  std::filesystem::path global;
};

TEST_F(OpenClawInstallers, InstallsTheSupportedReleaseIntoAWritableGlobalPrefix) {
  // npm reports `global` as its prefix and installs a launcher that answers 2026.3.13.
  tools->add("npm", npm(global.string(), "2026.3.13"));
  // A copy that `npm install -g` once put there is replaced.
  std::filesystem::create_directories(global / "lib/node_modules/openclaw");
  // A folder at lib/node_modules/openclaw stands for a copy installed earlier by `npm install -g`.
  const InstallResult r = install_openclaw();
  ASSERT_TRUE(r.success) << r.message << "\n" << r.error.value_or("");
  EXPECT_TRUE(r.message.starts_with("OpenClaw 安装成功！")) << r.message;
  EXPECT_NE(r.message.find("2026.3.13"), std::string::npos);
  // The installer's own project folder sits beside node_modules inside the chosen prefix.
  const auto project = global / "lib/tarnwick-openclaw";
  // The second npm call removes the old global copy through npm, with the prefix given explicitly.
  EXPECT_EQ(tools->calls("npm").at(1),
            (std::vector<std::string>{"uninstall", "-g", "--prefix", global.string(), "openclaw"}));
  // There is exactly one install, with no package argument, so npm takes what to install from the
  // project's package.json.
  EXPECT_EQ(npm_installs(), (Calls{{"install", "--no-audit", "--no-fund"}}));
  // package.json pins openclaw to one exact release and overrides libsignal. It is compared as
  // parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(Json::parse(read_text(project / "package.json")),
            Json::parse(R"({"name":"tarnwick-openclaw","private":true,"dependencies":{"openclaw":"2026.3.13"},
                            "overrides":{"libsignal":"2.0.1"}})"));
  // bin/openclaw is a symlink to the launcher inside the project's node_modules, not an npm-made
  // shim.
  EXPECT_EQ(std::filesystem::read_symlink(global / "bin/openclaw"), project / "node_modules/openclaw/openclaw.mjs");
  // The old copy is gone because the npm script's uninstall branch removed
  // `$4/lib/node_modules/openclaw`.
  EXPECT_FALSE(std::filesystem::exists(global / "lib/node_modules/openclaw"));
}

TEST_F(OpenClawInstallers, UsesTheUserPrefixWhenTheGlobalOneIsNotTheUsers) {
  // A lib/node_modules not owned by the user makes the global prefix count as unwritable.
  make_global_foreign();
  // A sudo that always fails guards against any escalation; the assertions below require that
  // neither privilege tool is even called.
  tools->add("sudo", "exit 1");
  tools->add("npm", npm(global.string(), "2026.3.13"));
  const InstallResult r = install_openclaw();
  ASSERT_TRUE(r.success) << r.error.value_or("");
  // The fallback prefix is .npm-global in the home folder, and it gets the same layout of project
  // folder plus bin symlink.
  const std::string user_prefix = (home.path() / ".npm-global").string();
  EXPECT_EQ(std::filesystem::read_symlink(user_prefix + "/bin/openclaw"),
            user_prefix + "/lib/tarnwick-openclaw/node_modules/openclaw/openclaw.mjs");
  // Nothing is created in the foreign global prefix.
  EXPECT_FALSE(std::filesystem::exists(global / "lib/tarnwick-openclaw"));
  EXPECT_TRUE(tools->calls("sudo").empty());
  EXPECT_TRUE(tools->calls("pkexec").empty());
}

TEST_F(OpenClawInstallers, InstallFailuresAreJudgedByWhatAnswersAfterwards) {
  struct Case {
    const char* name;
    std::function<void(StandinTools&, const std::filesystem::path& global)> setup;
    const char* error_part;
  };
  const Case cases[] = {
      {"npm fails",
       [](StandinTools& tools, const std::filesystem::path& global) {
         // npm answers `config get prefix` normally, but every other call fails with E404 on
         // stderr, and that stderr text must reach r.error.
         tools.add("npm", "[ \"$1\" = config ] && { echo '" + global.string() +
                              "'; exit 0; }; echo 'npm ERR! code E404' >&2; exit 1");
       },
       "npm ERR! code E404"},
      {"no node",
       [](StandinTools& tools, const std::filesystem::path& global) {
         // Without node, the installer stops at its precondition before running npm.
         tools.remove("node");
         tools.add("npm", npm(global.string(), "2026.3.13"));
       },
       "错误：请先安装 Node.js"},
      // npm and the script end well, but this program cannot run what was installed.
      {"installed out of reach",
       [](StandinTools& tools, const std::filesystem::path& global) {
         // The install itself works, but PATH no longer reaches global/bin. Running `openclaw
         // --version` afterwards finds nothing, and that is what makes the result a failure.
         tools.add("npm", npm(global.string(), "2026.3.13"));
         ::setenv("PATH", tools.path_value().c_str(), 1);
       },
       "openclaw --version 没有回答"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp restores PATH, which the previous case may have narrowed.
    SetUp();
    c.setup(*tools, global);
    const InstallResult r = install_openclaw();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "OpenClaw 安装失败");
    EXPECT_NE(r.error.value_or("").find(c.error_part), std::string::npos) << r.error.value_or("");
  }
}

TEST_F(OpenClawInstallers, UpdateSucceedsOnlyOnTheNewRelease) {
  // Installed 2026.3.12; npm offers 2026.3.13.
  tools->add("npm", npm(global.string(), "2026.3.13"));
  std::filesystem::create_directories(global / "bin");
  // The existing command reports 2026.3.12, older than the release npm installs.
  testing::write_text(global / "bin/openclaw", "#!/bin/bash\necho 'OpenClaw 2026.3.12 (old)'\n");
  // owner_all makes the script executable for the test user.
  std::filesystem::permissions(global / "bin/openclaw", std::filesystem::perms::owner_all);
  // The npm script installs a launcher answering 2026.3.13, so the version read after the update
  // matches and the update succeeds.
  InstallResult r = update_openclaw();
  ASSERT_TRUE(r.success) << r.error.value_or("");
  EXPECT_TRUE(r.message.starts_with("OpenClaw 已更新！"));

  // npm "succeeds" but leaves the old release in place.
  tools->add("npm", npm(global.string(), "2026.3.12"));
  // This npm installs a launcher that still answers 2026.3.12. The check compares the new output
  // with the target release and quotes both in the error.
  r = update_openclaw();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "OpenClaw 更新失败");
  EXPECT_NE(r.error.value_or("").find("仍是 OpenClaw 2026.3.12 (stand-in)（应为 2026.3.13）"), std::string::npos)
      << r.error.value_or("");
}

TEST_F(OpenClawInstallers, UpdateChecksOfferOnlyTheSupportedLine) {
  // The release list is out of order and includes older releases; only 2026.3.13 may be offered.
  tools->add("npm", npm(global.string(), "2026.3.13", "[\"2026.3.11\", \"2026.3.13\", \"2026.3.12\"]"));
  std::filesystem::create_directories(global / "bin");
  testing::write_text(global / "bin/openclaw", "#!/bin/bash\necho 'OpenClaw 2026.3.12 (old)'\n");
  std::filesystem::permissions(global / "bin/openclaw", std::filesystem::perms::owner_all);
  const UpdateCheckResult r = check_openclaw_update();
  EXPECT_TRUE(r.update_available);
  // latest_version is the bare release, while current_version is the whole line the installed
  // command prints.
  EXPECT_EQ(r.latest_version, "2026.3.13");
  EXPECT_EQ(r.current_version, "OpenClaw 2026.3.12 (old)");
  bool asked = false;
  for (const auto& c : tools->calls("npm"))
    asked = asked || c == std::vector<std::string>{"view", "openclaw@2026.3.13", "version", "--json"};
  EXPECT_TRUE(asked);
}

TEST_F(OpenClawInstallers, UninstallRemovesItFromWhereItLivesAndSaysWhenItStays) {
  // Installed by this program in the user's prefix: its folder and link go,
  // without npm.
  const auto user_prefix = home.path() / ".npm-global";
  const auto user_bin = user_prefix / "bin";
  // This is the layout the installer itself creates in the user prefix: a project folder holding
  // the launcher.
  const auto launcher = user_prefix / "lib/tarnwick-openclaw/node_modules/openclaw/openclaw.mjs";
  std::filesystem::create_directories(user_bin);
  testing::write_text(launcher, "#!/bin/bash\necho 'OpenClaw 2026.3.13'\n");
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  // The bin entry is a symlink to that launcher, as after install_openclaw.
  std::filesystem::create_symlink(launcher, user_bin / "openclaw");
  tools->add("npm", npm(global.string(), "2026.3.13"));
  InstallResult r = uninstall_openclaw();
  ASSERT_TRUE(r.success) << r.error.value_or("");
  EXPECT_TRUE(r.message.starts_with("OpenClaw 已成功卸载！"));
  EXPECT_FALSE(std::filesystem::exists(user_prefix / "lib/tarnwick-openclaw"));
  EXPECT_FALSE(std::filesystem::is_symlink(user_bin / "openclaw"));
  // npm is either never called or called last for `config`, so this layout is removed by deleting
  // files, not through `npm uninstall`.
  EXPECT_TRUE(tools->calls("npm").empty() || tools->calls("npm").back().at(0) == "config");

  // Installed by `npm install -g` in the user's prefix: removed there by npm.
  std::filesystem::create_directories(user_prefix / "lib/node_modules/openclaw");
  // A plain file in bin, together with lib/node_modules/openclaw, is the layout that `npm install
  // -g` leaves, so removal goes through npm with that prefix.
  testing::write_text(user_bin / "openclaw", "#!/bin/bash\necho 'OpenClaw 2026.3.13'\n");
  std::filesystem::permissions(user_bin / "openclaw", std::filesystem::perms::owner_all);
  r = uninstall_openclaw();
  ASSERT_TRUE(r.success) << r.error.value_or("");
  // The npm script's uninstall branch deletes `$4/bin/openclaw` and the module folder, so the
  // check afterwards finds no command.
  EXPECT_EQ(tools->calls("npm").back(),
            (std::vector<std::string>{"uninstall", "-g", "--prefix", user_prefix.string(), "openclaw"}));

  // npm ends well, but the command is still there.
  testing::write_text(user_bin / "openclaw", "#!/bin/bash\necho 'OpenClaw 2026.3.13'\n");
  // This time npm does nothing and exits 0, the command still runs, and the result must be a
  // failure with the warning.
  std::filesystem::permissions(user_bin / "openclaw", std::filesystem::perms::owner_all);
  tools->add("npm", "exit 0");
  r = uninstall_openclaw();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "OpenClaw 卸载失败");
  EXPECT_NE(r.error.value_or("").find("警告：openclaw 命令仍然存在"), std::string::npos) << r.error.value_or("");
}

// Scripts recorded in m_scripts have their folders removed in TearDown.
class InstallTerminal : public Installers {
 protected:
  // Waits for the terminal stand-in to be started (it runs detached).
  Calls terminal_calls(const std::string& name) {
    // Polls up to 250 × 20 ms = 5 s, because the terminal is started detached and may log its call
    // after open_install_terminal has returned.
    for (int i = 0; i < 250 && tools->calls(name).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tools->calls(name);
  }
  void TearDown() override {
    // Each script sits in a folder of its own, so removing the parent deletes only that run's
    // files.
    for (const auto& f : m_scripts) std::filesystem::remove_all(std::filesystem::path(f).parent_path());
  }
  std::vector<std::string> m_scripts;
};

TEST_F(InstallTerminal, OpensTheFirstTerminalFoundWithTheScriptInAPrivateFolder) {
  // Both xterm and x-terminal-emulator exist. Only x-terminal-emulator is called, so it comes
  // before xterm in the search order.
  tools->add("xterm", "exit 0");
  tools->add("x-terminal-emulator", "exit 0");
  auto answer = open_install_terminal("openclaw");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "已打开安装终端");
  const Calls calls = terminal_calls("x-terminal-emulator");
  ASSERT_EQ(calls.size(), 1u);
  // The terminal receives exactly `-e bash <script>`.
  ASSERT_EQ(calls[0].size(), 3u);
  EXPECT_EQ(calls[0][0], "-e");
  EXPECT_EQ(calls[0][1], "bash");
  const std::string script = calls[0][2];
  m_scripts.push_back(script);
  EXPECT_TRUE(tools->calls("xterm").empty());

  // The script's folder is exactly owner_all (0700): no group or other access.
  EXPECT_EQ(std::filesystem::status(std::filesystem::path(script).parent_path()).permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_NE(script.find("tarnwick-install-"), std::string::npos);
  const std::string text = read_text(script);
  EXPECT_NE(text.find("OpenClaw 安装向导"), std::string::npos);
  // The script embeds the same pinned dependency and override that install_openclaw writes into
  // package.json.
  EXPECT_NE(text.find(R"("openclaw":"2026.3.13")"), std::string::npos);
  EXPECT_NE(text.find(R"("overrides":{"libsignal":"2.0.1"})"), std::string::npos);
  EXPECT_NE(text.find("按回车键关闭此窗口"), std::string::npos);

  // gnome-terminal takes its command after "--".
  tools->remove("x-terminal-emulator");
  tools->remove("xterm");
  // gnome-terminal then gets `-- bash <script>`, with the script at index 2 as with -e.
  tools->add("gnome-terminal", "exit 0");
  answer = open_install_terminal("nodejs");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->find("终端窗口"), std::string::npos);
  const Calls gnome = terminal_calls("gnome-terminal");
  ASSERT_EQ(gnome.size(), 1u);
  EXPECT_EQ(gnome[0].at(0), "--");
  m_scripts.push_back(gnome[0].at(2));
  EXPECT_NE(read_text(gnome[0].at(2)).find("Node.js 安装向导"), std::string::npos);
}

TEST_F(InstallTerminal, TheOpenClawWindowEndsOnSuccessOnlyWhenEveryStepWorked) {
  // The terminal stand-in runs the script to its end and keeps what it printed.
  tools->add("x-terminal-emulator",
             "bash \"$3\" </dev/null >\"$STANDIN_BIN/window.out\" 2>&1; touch \"$STANDIN_BIN/window.done\"");
  // The OpenClaw this writes exits with $CONFIG_EXIT for `config` and prints a version otherwise,
  // so each case chooses whether configuration fails.
  const std::string fake_openclaw =
      "#!/bin/bash\n[ \"$1\" = config ] && exit $CONFIG_EXIT\necho 'OpenClaw 2026.3.13'\n";
  // This npm copies $OPENCLAW_SCRIPT into the project's node_modules as an executable launcher,
  // which makes the install step succeed.
  const std::string installs_into_prefix =
      "[ \"$1\" = install ] || exit 0; mkdir -p node_modules/openclaw && "
      "printf '%s' \"$OPENCLAW_SCRIPT\" >node_modules/openclaw/openclaw.mjs && chmod +x "
      "node_modules/openclaw/openclaw.mjs";
  struct Case {
    const char* npm;
    const char* config_exit;
    const char* shown;
    const char* never;
  };
  // The cases cover an npm failure, a configuration failure and full success. Each names text that
  // must appear in the window output and text that must never appear.
  const Case cases[] = {
      {"[ \"$1\" = install ] || exit 0; echo 'npm ERR! network' >&2; exit 1", "0", "OpenClaw 安装失败", "安装完成！"},
      {"", "1", "配置初始化失败", "安装完成！"},
      {"", "0", "安装完成！", "失败"},
  };
  ::setenv("OPENCLAW_SCRIPT", fake_openclaw.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ::setenv("CONFIG_EXIT", c.config_exit, 1);
    // An empty npm entry means the installing npm above.
    tools->add("npm", *c.npm != '\0' ? c.npm : installs_into_prefix);
    // Removing the marker first makes the wait below see this run's end, not the previous case's.
    std::filesystem::remove(tools->bin() / "window.done");
    ASSERT_TRUE(open_install_terminal("openclaw"));
    // Waits up to 500 × 20 ms = 10 s for the terminal to run the script to its end.
    for (int i = 0; i < 500 && !std::filesystem::exists(tools->bin() / "window.done"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string out = read_text(tools->bin() / "window.out");
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(out.find(c.never), std::string::npos) << out;
  }
  ::unsetenv("OPENCLAW_SCRIPT");
  ::unsetenv("CONFIG_EXIT");
}

TEST_F(InstallTerminal, TheWhatsAppLoginRunsTheLocatedOpenClawWithTheRunnersPath) {
  // The terminal runs the script to its end; the located OpenClaw prints what it got.
  tools->add("x-terminal-emulator",
             "bash \"$3\" </dev/null >\"$STANDIN_BIN/window.out\" 2>&1; touch \"$STANDIN_BIN/window.done\"");
  // The space in "my tools" requires the script to quote the located path.
  const auto located = home.path() / "my tools/openclaw";
  std::filesystem::create_directories(located.parent_path());
  testing::write_text(located, "#!/bin/bash\necho \"args: $*\"\necho \"path: $PATH\"\n");
  std::filesystem::permissions(located, std::filesystem::perms::owner_all);
  // The script runs the given OpenClaw with the given PATH; the answer is the name of the terminal
  // that was opened.
  auto terminal =
      open_script_in_terminal(whatsapp_login_script(located.string(), "/runner/bin:/usr/bin:/bin"), "whatsapp-login");
  ASSERT_TRUE(terminal) << terminal.error();
  EXPECT_EQ(*terminal, "x-terminal-emulator");
  for (int i = 0; i < 500 && !std::filesystem::exists(tools->bin() / "window.done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string out = read_text(tools->bin() / "window.out");
  // The located OpenClaw must receive the WhatsApp login arguments and exactly the runner's PATH,
  // not the test's PATH.
  EXPECT_NE(out.find("args: channels login --channel whatsapp"), std::string::npos) << out;
  EXPECT_NE(out.find("path: /runner/bin:/usr/bin:/bin"), std::string::npos) << out;
  EXPECT_NE(out.find("WhatsApp 登录完成"), std::string::npos) << out;
  // The script's private folder goes when the script ends.
  const Calls calls = terminal_calls("x-terminal-emulator");
  ASSERT_EQ(calls.size(), 1u);
  const auto folder = std::filesystem::path(calls[0].at(2)).parent_path();
  EXPECT_NE(folder.string().find("tarnwick-install-"), std::string::npos) << folder;
  // The folder is gone by the time the done marker exists, so the script removes its own folder
  // when it ends.
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(InstallTerminal, SaysWhatToInstallWithoutATerminalAndRefusesUnknownTypes) {
  // SetUp adds no terminal program, so none is found, and the error lists the names tried,
  // including xterm.
  auto answer = open_install_terminal("openclaw");
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("找不到终端程序"), std::string::npos);
  EXPECT_NE(answer.error().find("xterm"), std::string::npos);
  // Type names are matched exactly, so "NodeJS" is refused with its own text quoted.
  answer = open_install_terminal("NodeJS");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "未知的安装类型: NodeJS");
}

}  // namespace
}  // namespace tarnwick::environment
