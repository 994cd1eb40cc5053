#pragma once
// A harness for tests in the real window: its own Xvfb on a free display, the
// built `tarnwick` with "--automation" in a scratch HOME (WebKit's remote
// inspector on a free loopback port), WebKitWebDriver on another, and a
// WebDriver session connected to the program. Everything started is stopped by
// its process id when the session object goes.
//
// Reuse it for end-to-end tests of the interface: add a file tests/window/foo_test.cpp
// (it is built into tarnwick_window_tests, one CTest test under Xvfb) and drive
// the page through one session per test suite:
//
//   class MyPage : public ::testing::Test {
//    protected:
//     static void SetUpTestSuite() { s = std::make_unique<tarnwick::testing::WindowSession>(); }
//     static void TearDownTestSuite() { s.reset(); }
//     static inline std::unique_ptr<tarnwick::testing::WindowSession> s;
//   };
//   TEST_F(MyPage, ShowsTheVersion) {
//     auto r = s->invoke("plugin:app|version");              // a bridge call from the page
//     EXPECT_EQ(r.value, "1.0.2");
//     auto text = s->execute("return document.querySelector('h1').textContent");
//     s->wait_for("return document.readyState === 'complete'");
//     s->save_screenshot("my-page.png");                       // into <build>/window-artifacts
//   }
//
// A test that starts a gateway, or needs port 18789 free, takes the port first
// through WindowPortLock, in a suite whose name ends in "OnPort18789"
// (window/port_lock.h).
//
// The program's log (stderr) goes to <build>/window-artifacts/<name>-driver.log,
// the driver's to <name>-webdriver.log.
// Take screenshots before resizing the window through "window/rect": a snapshot
// asked for right after a resize may wait for a frame that never comes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tarnwick::testing {

struct BridgeResult {
  std::optional<Json> value;         // the call resolved with this
  std::optional<std::string> error;  // or was rejected with this text
};

// A free TCP port on 127.0.0.1 (bound once, then released).
int free_loopback_port();

// `root` and every process below it, found by parent pid in /proc.
std::vector<pid_t> descendants(pid_t root);
// The kernel's name of a process (its first 15 characters), empty once it is gone.
std::string process_name(pid_t pid);
// The process exists and has not ended (a zombie has).
bool process_running(pid_t pid);

// An Xvfb server on the first free display, stopped by its pid when this goes.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::filesystem::path& log);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return m_name; }  // ":N"

 private:
  int m_pid = -1;
  std::string m_name;
};

class WindowSession {
 public:
  // `name` names the log files; `extra_env` reaches the program ("KEY=value");
  // `prepare_home` may write files into the scratch HOME before the program starts.
  explicit WindowSession(std::string name = "window", std::vector<std::string> extra_env = {},
                         const std::function<void(const std::filesystem::path&)>& prepare_home = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // WebDriver "Execute Script" in the current browsing context: the script's
  // return value.
  Json execute(const std::string& script, const Json& args = Json::array());
  // "Execute Async Script": the value passed to the callback (the last argument).
  Json execute_async(const std::string& script, const Json& args = Json::array());
  // Waits until the script (a function body, as for `execute`) returns true:
  // the page checks it again at each change of its document and every 100 ms,
  // so a state that lasts a moment is seen. A script that throws counts as
  // false. After the time-out, false, and what the page showed is written to
  // the test's output.
  bool wait_for(const std::string& script, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                const Json& args = Json::array());

  // Calls a command through the page's bridge object and waits for its answer.
  BridgeResult invoke(const std::string& command, const Json& args = Json::object());

  // Raw WebDriver endpoints below /session/{id}: "title", "window/rect", ...
  Json get(const std::string& endpoint);
  Json post(const std::string& endpoint, const Json& body = Json::object());

  // A PNG of the window into <build>/window-artifacts/<file>; returns its path.
  // The web view takes a screenshot at its next paint, which a page at rest
  // does not make: one is nudged first.
  std::filesystem::path save_screenshot(const std::string& file);

  const std::filesystem::path& home() const { return m_home; }
  // The program; WebKit's helper processes run below it.
  pid_t program_pid() const { return m_program_pid; }
  // A new WebDriver session with the same program, once WebKit ended the last
  // one (it does when the page's web process dies).
  void reconnect();
  static std::filesystem::path artifacts_dir();

 private:
  Json request(const std::string& method, const std::string& path, const std::optional<Json>& body);
  void stop();

  std::string m_name;
  std::filesystem::path m_home;
  std::unique_ptr<VirtualDisplay> m_display;
  int m_program_pid = -1;
  std::string m_inspector;  // host:port of the program's remote inspector
  int m_driver_pid = -1;
  int m_port = 0;
  std::string m_session;
};

// The window at a size while this lives (then back at 1200 x 800).
class WindowSize {
 public:
  WindowSize(WindowSession& s, int width, int height) : m_s(s) {
    m_s.post("window/rect", {{"width", width}, {"height", height}});
    reached = m_s.wait_for("return window.innerWidth === " + std::to_string(width) +
                           " && window.innerHeight === " + std::to_string(height));
  }
  ~WindowSize() {
    m_s.post("window/rect", {{"width", 1200}, {"height", 800}});
    m_s.wait_for("return window.innerWidth === 1200 && window.innerHeight === 800");
  }
  WindowSize(const WindowSize&) = delete;
  WindowSize& operator=(const WindowSize&) = delete;
  bool reached = false;

 private:
  WindowSession& m_s;
};

// The program's log (<name>-driver.log) from now on: the file gathers every
// run of a session name.
class LogWatch {
 public:
  explicit LogWatch(const std::string& session);
  // Waits for a line holding `text` written since the watch began.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  std::filesystem::path m_path;
  std::uintmax_t m_from;
};

// What the page shows a user, for a test that gives up: the notices that
// stand over it and its visible text (the first 1,500 characters).
std::string page_report(WindowSession& s);

// Driving the interface as a user does.
// The element's WebDriver reference, found by a CSS selector (waits a while
// for it to be made).
std::string find_element(WindowSession& s, const std::string& css);
// Waits until a user could act on the element: it is shown (has a size, is
// not hidden), enabled, scrolled into the view, stands still (neither moving
// nor fading), and what lies at its centre is the element or inside it.
// Answers its WebDriver reference; after the time-out, throws with what stood
// in the way (the covering element) and what the page showed.
std::string actionable_element(WindowSession& s, const std::string& css,
                               std::chrono::milliseconds timeout = std::chrono::seconds(15));
// A user's click on the element, once it is actionable.
void click(WindowSession& s, const std::string& css, std::chrono::milliseconds timeout = std::chrono::seconds(15));
// A user's pick of the option of a <select> whose value is `value`, once the
// select is actionable (the page sees the input and change events of a real
// choice).
void choose_option(WindowSession& s, const std::string& select_css, const std::string& value);
// Closes every notice standing over the page, one after another, with its own
// close button as a user does.
void close_notices(WindowSession& s);
// Keys typed into the element, once it is actionable (WebDriver key codes
// included); `clear` empties it first.
void type_into(WindowSession& s, const std::string& css, const std::string& text, bool clear = false);
// The text of the page's open alert (a user prompt), which is then accepted as
// a user presses its button; waits a while for one to open. Nothing when none did.
std::optional<std::string> accept_alert(WindowSession& s, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// F1 typed into the page, as a user presses it.
void press_f1(WindowSession& s);
// The page ids the sidebar lists, in order.
std::vector<std::string> sidebar_pages(WindowSession& s);
// Shows the debug pages (F1) unless they are listed already.
bool show_debug_pages(WindowSession& s);
// Opens a page from the sidebar and waits until its page area is in place,
// its content loaded (no page loader left) and the header titles it; answers
// the header's title, or nothing when that does not happen in time.
std::optional<std::string> open_page(WindowSession& s, const std::string& id,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tarnwick::testing
