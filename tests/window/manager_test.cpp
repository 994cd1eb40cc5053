// The logs, settings, testing and showcase pages and the manager's own update,
// in the real window: the logs page's filters, clearing and export file; the
// settings page's values from openclaw.json, validation by the real OpenClaw,
// and export and import through the native file chooser (typed into as a user
// does); the update card against a release host of ours, installing a later
// build of the program and restarting into it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "port/gateway_home.h"
#include "support/build_paths.h"
#include "support/scratch.h"
#include "support/standin_tools.h"
#include "support/update_server.h"
#include "window/chooser_keys.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int count_of(WindowSession& s, const std::string& css) {
  return s.execute("return document.querySelectorAll(arguments[0]).length", Json::array({css})).get<int>();
}

// The file's inode: a file renamed into its place has another.
ino_t file_id(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until the file holds the text (it is written while this looks).
bool file_holds(const fs::path& file, const std::string& text) {
  return eventually([&] { return read_text(file).find(text) != std::string::npos; }, 10s);
}

std::string utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d", &tm);
  return buf;
}

constexpr const char* k_good_config = R"({"gateway": {"port": 18789, "mode": "local"}})";

class ManagerPages : public OpenClawWindowTest {
 protected:
  static void SetUpTestSuite() {
    peers = find_peers();
    if (!peers) return;
    // An npm stand-in answers the start-up's update check of OpenClaw, which
    // must not reach the registry.
    tools = std::make_unique<StandinTools>();
    tools->add("npm", "[ \"$1\" = view ] && { echo '\"2026.3.13\"'; exit 0; }; exit 1");
    s = std::make_unique<WindowSession>(
        "manager-pages", std::vector<std::string>{"PATH=" + tools->bin().string() + ":" + peers->path_value()},
        [](const fs::path& home) {
          write_text(home / ".openclaw" / "openclaw.json", k_good_config);
          link_peers(home);
        });
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]') && !!window.logStore", 60s))
        << "the frame did not replace the splash";
  }
  static void TearDownTestSuite() {
    s.reset();
    tools.reset();
  }
  static inline std::unique_ptr<StandinTools> tools;
  static inline std::unique_ptr<WindowSession> s;
};

TEST_F(ManagerPages, LogsFilterClearAndExport) {
  s->execute(
      "const at = new Date();"
      "for (const [level, module, message] of [['info','Service','启动网关'],['warn','Config','端口已占用'],"
      "['error','Service','启动失败'],['info','Config','已保存']])"
      "  window.logStore.add({ timestamp: at, level, module, message, args: level === 'error' ? [{ code: 7 }] : [] "
      "});");
  ASSERT_TRUE(open_page(*s, "logs"));
  const int total = s->execute("return window.logStore.getAll().length").get<int>();
  ASSERT_GE(total, 4);
  EXPECT_EQ(count_of(*s, "[data-testid=log-row]"), total);

  choose_option(*s, "[data-testid=logs-level]", "info");
  choose_option(*s, "[data-testid=logs-module]", "Config");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=log-row]').length === 1"));
  EXPECT_EQ(text_of(*s, "[data-testid=log-row]").find("已保存") != std::string::npos, true);
  EXPECT_EQ(text_of(*s, "[data-testid=logs-count]"), fmt::format("1 / {} 条记录", total));
  s->save_screenshot("logs-page-filtered.png");

  choose_option(*s, "[data-testid=logs-level]", "all");
  choose_option(*s, "[data-testid=logs-module]", "Service");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=log-row]').length === 2"));
  click(*s, "[data-testid=logs-export]");
  const fs::path exported = s->home() / "Downloads" / ("tarnwick-logs-" + utc_date() + ".txt");
  // Until the file holds the last of the listed lines.
  ASSERT_TRUE(file_holds(exported, "启动失败 [{\"code\":7}]")) << exported << ": " << read_text(exported);
  const std::string lines = read_text(exported);
  EXPECT_NE(lines.find("] [INFO] [Service] 启动网关\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("] [ERROR] [Service] 启动失败 [{\"code\":7}]"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Config"), std::string::npos) << lines;
  EXPECT_FALSE(lines.ends_with("\n"));
  // The page says where the file went; its notice is closed before going on.
  ASSERT_TRUE(
      s->wait_for("return [...document.querySelectorAll('[role=status][data-toast-type=success]')]"
                  ".some(t => t.textContent.includes('下载文件夹') && t.textContent.includes('" +
                      exported.filename().string() + "'))",
                  10s))
      << "no notice names " << exported.filename();
  close_notices(*s);
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[role=status][data-toast-type]')", 10s));

  // A second export on the same day goes to a new name, and the notice names that file.
  click(*s, "[data-testid=logs-export]");
  const fs::path second = exported.parent_path() / ("tarnwick-logs-" + utc_date() + " (1).txt");
  ASSERT_TRUE(file_holds(second, "启动失败 [{\"code\":7}]")) << second;
  ASSERT_TRUE(
      s->wait_for("return [...document.querySelectorAll('[role=status][data-toast-type=success]')]"
                  ".some(t => t.textContent.includes('" +
                      second.filename().string() + "'))",
                  10s))
      << "no notice names " << second.filename() << ": " << text_of(*s, "body");
  close_notices(*s);
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[role=status][data-toast-type]')", 10s));

  // A save that cannot be written says so, and names no file.
  const fs::path downloads = exported.parent_path();
  fs::rename(downloads, downloads.string() + ".kept");
  write_text(downloads, "not a folder");
  click(*s, "[data-testid=logs-export]");
  const bool failed_shown = s->wait_for(
      "return [...document.querySelectorAll('[role=status][data-toast-type=error]')].some(t => "
      "t.textContent.includes('日志导出失败'))",
      10s);
  const bool success_shown =
      s->execute("return !!document.querySelector('[role=status][data-toast-type=success]')").get<bool>();
  fs::remove(downloads);
  fs::rename(downloads.string() + ".kept", downloads);
  EXPECT_TRUE(failed_shown) << text_of(*s, "body");
  EXPECT_FALSE(success_shown);
  close_notices(*s);
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[role=status][data-toast-type]')", 10s));

  click(*s, "[data-testid=logs-clear]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=log-row]').length === 0"));
  EXPECT_NE(text_of(*s, "[data-testid=logs-panel]").find("暂无日志数据"), std::string::npos);
  s->save_screenshot("logs-page.png");
}

TEST_F(ManagerPages, SettingsShowTheDocumentAndValidateIt) {
  ASSERT_TRUE(open_page(*s, "settings"));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-page]')"));
  EXPECT_EQ(text_of(*s, "[data-testid=setting-port]"), "18789");
  EXPECT_NE(text_of(*s, "[data-testid=settings-version]").find("v1.0.2"), std::string::npos);
  s->save_screenshot("settings-page.png");

  const std::string shown_result =
      "(document.querySelector('[data-testid=settings-validation]')?.dataset.success ?? null)";
  const std::string result = "return " + shown_result;
  const std::string answered = "return " + shown_result + " !== null";
  click(*s, "[data-testid=settings-validate]");
  ASSERT_TRUE(s->wait_for(answered, 120s));
  EXPECT_EQ(s->execute(result), "true") << text_of(*s, "[data-testid=settings-validation]");
  EXPECT_NE(text_of(*s, "[data-testid=settings-validation]").find("Config valid"), std::string::npos);

  write_text(s->home() / ".openclaw" / "openclaw.json", R"({"gateway": {"port": "abc"}})");
  click(*s, "[data-testid=settings-validate]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-testid=settings-validation]')", 5s));
  ASSERT_TRUE(s->wait_for(answered, 120s));
  EXPECT_EQ(s->execute(result), "false");
  EXPECT_NE(text_of(*s, "[data-testid=settings-validation]").find("gateway.port"), std::string::npos)
      << text_of(*s, "[data-testid=settings-validation]");
  s->save_screenshot("settings-validation-failed.png");
  write_text(s->home() / ".openclaw" / "openclaw.json", k_good_config);
}

TEST_F(ManagerPages, SettingsExportThroughTheFileChooser) {
  ASSERT_TRUE(open_page(*s, "settings"));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-export]')"));
  const fs::path out = s->home() / "exported.json";
  click(*s, "[data-testid=settings-export]");
  ASSERT_TRUE(type_into_chooser(s->program_pid(), 'a', out.string()));
  ASSERT_TRUE(eventually([&] { return Json::parse(read_text(out), nullptr, false).is_object(); }, 10s)) << out;
  EXPECT_EQ(Json::parse(read_text(out))["gateway"]["port"], 18789);

  // The import (checked, confirmed, with its backup) is the settings window test's.
}

TEST_F(ManagerPages, DebugPagesShowTheDoctorAndTheGallery) {
  ASSERT_TRUE(show_debug_pages(*s));
  ASSERT_TRUE(open_page(*s, "testing"));
  // The back end's system checks, counted under the three headings.
  click(*s, "[data-testid=testing-run]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=testing-result]').length >= 4", 180s))
      << page_report(*s);
  const std::string shown = text_of(*s, "[data-testid=testing-page]");
  EXPECT_NE(shown.find("核心链路"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Node.js"), std::string::npos) << shown;
  EXPECT_NE(shown.find("OpenClaw 安装"), std::string::npos) << shown;
  s->save_screenshot("testing-page.png");

  ASSERT_TRUE(open_page(*s, "showcase"));
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=showcase-page] button').length > 10"));
  s->save_screenshot("showcase-page.png");
  click(*s, "[data-testid=showcase-tab-data]");
  ASSERT_TRUE(s->wait_for("return document.querySelector('[data-testid=showcase-progress]')?.textContent === '66%'"));
  click(*s, "[data-testid=showcase-tab-icons]");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=showcase-page] svg').length >= 8"));
  s->save_screenshot("showcase-page-icons.png");
}

// The program runs from a folder of its own, offered a later build of itself.
class ManagerUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / fmt::format("tarnwick-update-{}", ::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    installed = folder / "tarnwick";
    fs::copy_file(fs::path(TARNWICK_BUILD_DIR) / "tarnwick", installed);
    next = file_bytes(fs::path(TARNWICK_BUILD_DIR) / "tarnwick_next");
    ASSERT_GT(next.size(), 1000u);
    // A few seconds of download: the card's bar moves.
    server.answer("/tarnwick.bin", 200, next, SIZE_MAX, next.size() / 4);
    server.answer("/update.json", 200, release_manifest("1.0.3", server.url("/tarnwick.bin"), key.sign(next)));
  }
  void TearDown() override {
    s.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void start() {
    EnvFor program("TARNWICK_BINARY", installed.string());
    s = std::make_unique<WindowSession>(
        "manager-update", std::vector<std::string>{"TARNWICK_UPDATER_ENDPOINT=" + server.url("/update.json"),
                                                   "TARNWICK_UPDATER_PUBKEY=" + key.public_key_setting()});
  }

  UpdateServer server;
  UpdateSigner key;
  fs::path folder;
  fs::path installed;
  std::string next;
  std::unique_ptr<WindowSession> s;
};

TEST_F(ManagerUpdate, TheCardDownloadsInstallsAndRestartsIntoTheNewVersion) {
  const std::string before = file_bytes(installed);
  const auto before_id = file_id(installed);
  start();
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=app-update-card]')", 30s));
  EXPECT_EQ(text_of(*s, "[data-testid=app-update-version]"), "v1.0.3");
  s->save_screenshot("update-card.png");

  // Every figure the bar shows, as the page draws it.
  s->execute(R"JS(
    window.__percents = [];
    const note = () => {
      const p = document.querySelector('[data-testid=app-update-percent]');
      const v = p ? parseInt(p.textContent) : -1;
      if (v >= 0 && window.__percents[window.__percents.length - 1] !== v) window.__percents.push(v);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  )JS");
  click(*s, "[data-testid=app-update-download]");
  if (s->wait_for("return (window.__percents || []).length >= 3", 60s)) {
    s->save_screenshot("update-card-downloading.png");
  }
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=app-update-restart]')", 60s))
      << text_of(*s, "[data-testid=app-update-card]");
  const std::vector<int> seen = s->execute("return window.__percents").get<std::vector<int>>();
  ASSERT_GE(seen.size(), 2u) << "the bar never moved";
  // The card offers the restart once the download is checked; the package
  // then takes the executable's place (a rename: a new file at that path).
  ASSERT_TRUE(eventually([&] { return file_id(installed) != before_id; }, 30s)) << "the package was not installed";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 95);
  // Compared as a whole: a difference of two large files is no use printed.
  EXPECT_TRUE(file_bytes(installed) == next) << fs::file_size(installed) << " bytes installed";
  EXPECT_TRUE(before != next);
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  const pid_t pid = s->program_pid();
  const int checks = server.requests("/update.json");
  // The program ends under the click, which may then get no answer.
  const std::string restart = actionable_element(*s, "[data-testid=app-update-restart]");
  try {
    s->post("element/" + restart + "/click");
  } catch (const std::exception& e) {
    std::cerr << "the click on restart got no answer, as the program ended under it: " << e.what() << "\n";
  }
  // The same process runs the new executable once its image is the installed file
  // (before, it is the replaced one, which the system calls deleted).
  const fs::path image = fmt::format("/proc/{}/exe", pid);
  ASSERT_TRUE(eventually(
      [&] {
        std::error_code ec;
        const fs::path now = fs::read_symlink(image, ec);
        return !ec && now == installed;
      },
      30s))
      << "the program did not start its new version";
  ASSERT_TRUE(process_running(pid));
  s->reconnect();
  ASSERT_TRUE(s->wait_for("return !!window.__TARNWICK_INTERNALS__", 30s));
  EXPECT_EQ(s->invoke("plugin:app|version").value, "1.0.3");
  // The new version finds nothing newer.
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 30s));
  ASSERT_TRUE(eventually([&] { return server.requests("/update.json") > checks; }, 30s));
  // The answer was handled when the updater, asked again, answers as the start's check did.
  EXPECT_EQ(s->invoke("plugin:updater|check").value, Json());
  EXPECT_EQ(count_of(*s, "[data-testid=app-update-card]"), 0);
}

TEST_F(ManagerUpdate, ABadSignatureLeavesTheProgramAndSaysWhy) {
  server.answer("/update.json", 200, release_manifest("1.0.3", server.url("/tarnwick.bin"), UpdateSigner().sign(next)));
  const std::string before = file_bytes(installed);
  start();
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=app-update-card]')", 30s));
  click(*s, "[data-testid=app-update-download]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=app-update-error]')", 60s));
  EXPECT_NE(text_of(*s, "[data-testid=app-update-error]").find("another key"), std::string::npos)
      << text_of(*s, "[data-testid=app-update-error]");
  EXPECT_EQ(count_of(*s, "[data-testid=app-update-download]"), 1);
  EXPECT_TRUE(file_bytes(installed) == before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  s->save_screenshot("update-card-signature-error.png");
}

}  // namespace
}  // namespace tarnwick::testing
