// The real window under Xvfb, driven through WebKitWebDriver.
#include <gtest/gtest.h>

#include <thread>

#include "port/gateway_home.h"
#include "window/harness.h"
#include "window/origin_server.h"

namespace tarnwick::testing {
namespace {

// The one window is shared by every test in the suite, so page state a test sets, such as
// window.__chatListener or window.__confirmed, stays visible to the tests that run after it.
class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s = std::make_unique<WindowSession>("window");
    // The tests call the bridge through __TARNWICK_INTERNALS__, so the page must be loaded and the
    // object injected before any of them runs.
    ASSERT_TRUE(s->wait_for("return document.readyState === 'complete' && !!window.__TARNWICK_INTERNALS__"));
  }
  static void TearDownTestSuite() { s.reset(); }
  static inline std::unique_ptr<WindowSession> s;
};

TEST_F(Window, OpensWithItsTitleAndSizeAndKeepsItsMinimum) {
  EXPECT_EQ(s->get("title"), "Tarnwick");
  EXPECT_EQ(s->execute("return [window.innerWidth, window.innerHeight]"), Json::array({1200, 800}));
  // The page shell and its icon come from our own scheme.
  EXPECT_EQ(s->execute("return window.location.href"), "tarnwick://localhost/index.html");
  EXPECT_EQ(s->execute("return document.querySelector('link[rel=icon]').getAttribute('href')"), "/claw.svg");

  ASSERT_TRUE(s->wait_for("return !!document.querySelector('#root').firstElementChild"));
  s->save_screenshot("tarnwick-window.png");

  // 500×300 is below the window's minimum, so the inner size must stay at least 900×600
  // afterwards.
  s->post("window/rect", {{"width", 500}, {"height", 300}});
  const Json small = s->execute("return [window.innerWidth, window.innerHeight]");
  EXPECT_GE(small[0].get<int>(), 900);
  EXPECT_GE(small[1].get<int>(), 600);
  // The size is restored for the later tests that share the window; resizing is asynchronous,
  // hence the wait.
  s->post("window/rect", {{"width", 1200}, {"height", 800}});
  EXPECT_TRUE(s->wait_for("return window.innerWidth === 1200 && window.innerHeight === 800"));
}

// What the window's start does not pay for: the updater's network library
// (loaded when an update is first checked, and no update address is set
// here), OpenGL in WebKit's processes, which draw without compositing, and
// painting buffers kept in the web process's heap after they are freed.
TEST_F(Window, StartsWithoutTheNetworkLibraryAndWithoutCompositing) {
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('#root').firstElementChild"));
  // The program's /proc maps list its loaded libraries; finding libwebkit2gtk proves the read
  // worked, so the missing libcurl means something.
  const std::string maps = proc_text(s->program_pid(), "maps");
  ASSERT_NE(maps.find("libwebkit2gtk"), std::string::npos);
  EXPECT_EQ(maps.find("libcurl"), std::string::npos);
  int web_processes = 0;
  for (pid_t p : descendants(s->program_pid())) {
    // Linux cuts process names to 15 characters, so "WebKitWebProcess" shows as "WebKitWebProces".
    if (process_name(p).starts_with("WebKitWebProces")) {
      ++web_processes;
      // environ entries each end in NUL; the leading NUL lets a search for '\0'+variable+'\0'
      // match only a whole entry, the first one included.
      const std::string environment = '\0' + proc_text(p, "environ");
      for (const char* variable :
           {"WEBKIT_DISABLE_COMPOSITING_MODE=1", "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072"}) {
        EXPECT_NE(environment.find('\0' + std::string(variable) + '\0'), std::string::npos) << variable;
      }
    }
  }
  // Without this check the loop above would pass vacuously when no web process is found.
  EXPECT_GE(web_processes, 1);
}

TEST_F(Window, ServesEmbeddedFilesWithTheirTypesAndFallsBackToTheShell) {
  // It fetches an embedded file, an unknown path, which must fall back to the HTML shell, and the
  // root. 15 characters is the length of "<!doctype html>". A failed fetch resolves to a string,
  // which the is_array check then reports.
  const Json r = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    Promise.all(["/claw.svg", "/no/such/page", "/"].map((p) =>
      fetch(p).then(async (res) => [res.headers.get("content-type"), (await res.text()).slice(0, 15)])))
      .then(done, (e) => done(String(e)));
  )JS");
  ASSERT_TRUE(r.is_array()) << r.dump();
  EXPECT_EQ(r[0][0], "image/svg+xml");
  EXPECT_EQ(r[1][0], "text/html");
  EXPECT_EQ(r[1][1], "<!doctype html>");
  EXPECT_EQ(r[2][0], "text/html");
}

TEST_F(Window, AnswersVersionAndIdentity) {
  EXPECT_EQ(s->invoke("plugin:app|version").value, "1.0.2");
  EXPECT_EQ(s->invoke("get_app_version").value, "1.0.2");
  EXPECT_EQ(s->invoke("plugin:app|name").value, "Tarnwick");
  EXPECT_EQ(s->invoke("plugin:app|identifier").value, "com.tarnwick.manager");
}

TEST_F(Window, RefusesUnknownAndUnlistedCommandsWithTheirTexts) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // Each case expects a specific refusal: a missing command, a missing ACL permission, a plugin
  // scope, or a bad argument type.
  const Case cases[] = {
      {"save_global_skills_config", {{"config", Json::object()}}, "Command save_global_skills_config not found"},
      {"plugin:opener|open_url", {{"url", "https://example.com"}}, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:dialog|message", {{"message", "x"}}, "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:fs|scope-app-index", Json::object(), "Command scope-app-index not found"},
      {"plugin:window|title", Json::object(), "Command title not found"},
      {"plugin:fs|read_text_file", {{"path", "/etc/hostname"}}, "forbidden path: /etc/hostname"},
      {"plugin:shell|execute", {{"program", "sh"}}, "the shell scope allows no program"},
      {"plugin:shell|open",
       {{"path", "/home"}},
       R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"},
      {"download_app_update",
       {{"version", 5}, {"downloadUrl", ""}},
       "invalid args `version` for command `download_app_update`: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    // The failure output names the command that failed.
    SCOPED_TRACE(c.command);
    const BridgeResult r = s->invoke(c.command, c.args);
    EXPECT_FALSE(r.value.has_value());
    // An unexpected success has no error, so value_or makes it fail as "(resolved)" instead of an
    // empty text.
    EXPECT_EQ(r.error.value_or("(resolved)"), c.error);
  }
}

TEST_F(Window, DeliversBackEndEventsToListenersUntilUnlistened) {
  // The first delivered event completes the script. The listener id is kept on window so the C++
  // side can unlisten it afterwards. The event is sent through the automation emit command.
  const Json got = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const b = window.__TARNWICK_INTERNALS__;
    const seen = [];
    const handler = b.transformCallback((e) => {
      seen.push(e.payload);
      if (seen.length === 1) done({ event: e.event, payload: e.payload });
    });
    b.invoke("plugin:event|listen", { event: "chat-token", target: { kind: "Any" }, handler })
      .then((id) => { window.__chatListener = id; })
      .then(() => b.invoke("__automation__|emit", { event: "chat-token",
                                                    payload: { content: "你好", done: false, error: null } }))
      .catch((e) => done({ failed: String(e) }));
  )JS");
  // Both sides are compared as parsed nlohmann::json values rather than as text.
  EXPECT_EQ(nlohmann::json::parse(got.dump()),
            nlohmann::json::parse(
                R"({"event": "chat-token", "payload": {"content": "你好", "done": false, "error": null}})"));
  // The id kept by the script must unlisten without an error.
  EXPECT_FALSE(s->invoke("plugin:event|unlisten",
                         {{"event", "chat-token"}, {"eventId", s->execute("return window.__chatListener")}})
                   .error.has_value());
}

TEST_F(Window, HandsChannelMessagesOverInIndexOrder) {
  // The messages are sent in the order b, a, d, c, and the handler must still see them in index
  // order. The 50 ms delay lets a duplicate arrive before `seen` is returned.
  const Json got = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const b = window.__TARNWICK_INTERNALS__;
    const seen = [];
    const id = b.channel((m) => { seen.push(m); if (seen.length === 4) setTimeout(() => done(seen), 50); });
    b.invoke("__automation__|channel", { channel: { __channel__: id },
                                         messages: ["a", "b", "c", "d"], order: [1, 0, 3, 2] })
      .catch((e) => done(String(e)));
  )JS");
  EXPECT_EQ(got, Json::array({"a", "b", "c", "d"}));
}

TEST_F(Window, RefusesCallsFromAnotherOriginAndNavigationAway) {
  // The other origin's server counts its requests, so the test can show it was never asked.
  OriginServer other({{"/other.html", {200, "text/html", "<!doctype html><title>other</title><p>another origin</p>"}}});
  // The page's policy allows no frame: the frame's document is an empty one of
  // no origin, whose calls (it has no key) are refused all the same.
  const Json frame = s->execute_async(R"JS(
    const [url, done] = arguments;
    const f = document.createElement("iframe");
    f.id = "other";
    f.onload = () => done(true);
    f.src = url;
    document.body.appendChild(f);
  )JS",
                                      Json::array({other.url("/other.html")}));
  ASSERT_EQ(frame, true);
  // WebDriver switches into the frame. Its empty document of origin "null" has no bridge object.
  s->post("frame", {{"id", 0}});
  EXPECT_EQ(
      s->execute("return [window.location.origin, typeof window.__TARNWICK_INTERNALS__, document.body.textContent]"),
      Json::array({"null", "undefined", ""}));
  // The frame posts straight to the message handler without a key. The reply is JSON text whose
  // "error" field holds the refusal.
  const Json refused = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.tarnwick.postMessage({ cmd: "get_app_version", args: {} })
      .then((text) => done(JSON.parse(text)), (e) => done({ thrown: String(e) }));
  )JS");
  EXPECT_EQ(refused.value("error", ""), "Command get_app_version not allowed from this origin") << refused.dump();
  // Control returns to the top document and the frame is removed, so the navigation check below
  // starts from the app page.
  s->post("frame/parent");
  s->execute("document.getElementById('other').remove()");
  EXPECT_EQ(other.requests("/other.html"), 0);

  // The top-level document stays ours, and the other origin is never asked.
  const LogWatch log("window");
  // The navigation must be refused and logged. The origin, the working bridge and the zero request
  // count all show the page never left.
  s->execute("window.location.href = arguments[0]", Json::array({other.url("/other.html")}));
  EXPECT_TRUE(log.wait_for("refused to leave the application for " + other.url("/other.html")));
  EXPECT_EQ(s->execute("return window.location.origin"), "tarnwick://localhost");
  EXPECT_EQ(s->invoke("get_app_version").value, "1.0.2");
  EXPECT_EQ(other.requests("/other.html"), 0);
}

// The text of the modal box once it shows.
std::string shown_alert(WindowSession& s) {
  // Polls every 20 ms for up to 10 seconds. Only a "no such alert" error is retried; any other
  // error, or the deadline passing, rethrows.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    try {
      return s.get("alert/text").get<std::string>();
    } catch (const std::exception& e) {
      if (std::string_view(e.what()).find("no such alert") == std::string_view::npos ||
          std::chrono::steady_clock::now() > end) {
        throw;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(Window, ShowsModalBoxesForAlertAndConfirm) {
  // setTimeout lets execute return before confirm blocks the page's script.
  s->execute("setTimeout(() => { window.__confirmed = confirm('删除？'); }, 0)");
  EXPECT_EQ(shown_alert(*s), "删除？");
  // Dismissing makes confirm return false; accepting it below makes it return true.
  s->post("alert/dismiss");
  EXPECT_TRUE(s->wait_for("return window.__confirmed === false"));
  s->execute("setTimeout(() => { window.__confirmed = confirm('继续？'); }, 0)");
  EXPECT_EQ(shown_alert(*s), "继续？");
  s->post("alert/accept");
  EXPECT_TRUE(s->wait_for("return window.__confirmed === true"));
}

}  // namespace
}  // namespace tarnwick::testing
