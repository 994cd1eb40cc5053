// The window under a hostile page: what any script in the page (an injected
// one included) or a stray link can do. After each hostile act the program
// still answers from the page it started with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "window/harness.h"
#include "window/origin_server.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* k_ready = "return document.readyState === 'complete' && !!window.__TARNWICK_INTERNALS__";
constexpr const char* k_start = "tarnwick://localhost/index.html";
const std::string k_refusal =
    R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// A recorder registered as the system's handler of web, mail and telephone
// addresses: every address it is given becomes a line of opened.txt in HOME.
void install_recorder(const fs::path& home) {
  const fs::path recorder = home / "recorder";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home / "opened.txt").string() << "'\n";
  fs::permissions(recorder, fs::perms::owner_all);
  fs::create_directories(home / ".local/share/applications");
  fs::create_directories(home / ".config");
  const char* schemes[] = {"http", "https", "mailto", "tel"};
  std::ofstream desktop(home / ".local/share/applications/tarnwick-recorder.desktop");
  desktop << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << recorder.string()
          << " %u\nMimeType=";
  std::ofstream defaults(home / ".config/mimeapps.list");
  defaults << "[Default Applications]\n";
  for (const char* scheme : schemes) {
    desktop << "x-scheme-handler/" << scheme << ";";
    defaults << "x-scheme-handler/" << scheme << "=tarnwick-recorder.desktop\n";
  }
  desktop << "\n";
}

std::vector<std::string> opened(const WindowSession& s) {
  std::ifstream in(s.home() / "opened.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

bool wait_opened(const WindowSession& s, const std::string& address, std::chrono::milliseconds timeout = 5s) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    for (const std::string& line : opened(s)) {
      if (line == address) {
        return true;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::vector<pid_t> web_processes(const WindowSession& s) {
  std::vector<pid_t> out;
  for (pid_t p : descendants(s.program_pid())) {
    if (process_name(p).starts_with("WebKitWebProces")) {
      out.push_back(p);
    }
  }
  return out;
}

// Kills WebKit's web processes by their pids and waits until a fresh page
// answers a command through its bridge; the time that took, or nothing. WebKit
// ends the WebDriver session with the page, so a new one is made.
std::optional<Clock::duration> kill_web_process_and_wait(WindowSession& s) {
  const std::vector<pid_t> before = web_processes(s);
  if (before.empty()) {
    ADD_FAILURE() << "no web process below the program";
    return std::nullopt;
  }
  const auto t0 = Clock::now();
  for (pid_t p : before) {
    ::kill(p, SIGKILL);
  }
  s.reconnect();
  std::string last_error;
  while (Clock::now() - t0 < 30s) {
    // While the new page loads, the driver may fail to run a script at all.
    try {
      if (s.execute(k_ready) == Json(true) && s.invoke("get_app_version").value == Json("1.0.2")) {
        return Clock::now() - t0;
      }
    } catch (const std::exception& e) {
      last_error = e.what();
      // A session made while the dead page was still being torn down goes
      // with it: make another.
      if (last_error.find("invalid session id") != std::string::npos) {
        try {
          s.reconnect();
        } catch (const std::exception& again) {
          last_error = again.what();
        }
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the page did not come back; last driver error: " << last_error;
  return std::nullopt;
}

// A real click (through WebDriver) on a link pinned above the page; the link
// goes again once clicked.
void click_link(WindowSession& s, const std::string& href, const std::string& target) {
  s.execute(R"JS(
    const [href, target] = arguments;
    const a = document.createElement("a");
    a.id = "hostile-link";
    a.href = href;
    a.target = target;
    a.textContent = "link";
    a.style = "position: fixed; left: 0; top: 0; z-index: 99999; background: white";
    a.addEventListener("click", () => setTimeout(() => a.remove(), 0));
    document.body.appendChild(a);
  )JS",
            Json::array({href, target}));
  const Json el = s.post("element", {{"using", "css selector"}, {"value", "#hostile-link"}});
  s.post("element/" + el.begin().value().get<std::string>() + "/click");
}

class HostilePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s = std::make_unique<WindowSession>("hostile", std::vector<std::string>{}, install_recorder);
    ASSERT_TRUE(s->wait_for(k_ready, 15s));
  }
  static void TearDownTestSuite() { s.reset(); }

  static void expect_answers() { EXPECT_EQ(s->invoke("get_app_version").value, "1.0.2"); }

  static inline std::unique_ptr<WindowSession> s;
};

TEST_F(HostilePage, ALongAddressToOpenCrashesNothing) {
  // 30,000 characters once ran the pattern check out of stack.
  const std::string address = "https://" + std::string(30000, 'a');
  const BridgeResult r = s->invoke("plugin:shell|open", {{"path", address}});
  EXPECT_FALSE(r.error.has_value()) << r.error->substr(0, 200);
  expect_answers();
  EXPECT_TRUE(wait_opened(*s, address));

  // A megabyte passes the check; only the launcher's argument limit stops it.
  const BridgeResult mega = s->invoke("plugin:shell|open", {{"path", "https://" + std::string(1 << 20, 'b')}});
  ASSERT_TRUE(mega.error.has_value());
  EXPECT_TRUE(mega.error->starts_with("cannot open https://bbbb")) << mega.error->substr(0, 200);
  expect_answers();

  // A real click on such a link takes the same road through the link listener.
  const std::string link = "https://example.com/" + std::string(30000, 'c');
  click_link(*s, link, "_blank");
  EXPECT_TRUE(wait_opened(*s, link));
  EXPECT_EQ(s->execute("return window.location.href"), k_start);
  expect_answers();
}

TEST_F(HostilePage, InternalCallsAnswerEveryWrongArgumentWithAnError) {
  struct Field {
    std::string key;
    std::vector<Json> wrong;
  };
  struct Internal {
    std::string name;
    Json valid;
    std::vector<Field> fields;
  };
  const Json not_a_channel = Json::object({{"a", 1}});
  const std::vector<Internal> internals = {
      {"__tarnwick__|first_frame", {{"ms", 12}}, {{"ms", {"x", nullptr, true, Json::array({1}), not_a_channel}}}},
      {"__automation__|emit",
       {{"event", "e"}, {"payload", 1}},
       {{"event", {5, nullptr, true, Json::array({"e"}), not_a_channel}}}},
      {"__automation__|channel",
       {{"channel", {{"__channel__", 999999}}}, {"messages", Json::array()}, {"order", Json::array()}},
       {{"channel", {"x", 5, nullptr, true, Json::array({1}), not_a_channel, {{"__channel__", "1"}}}},
        {"messages", {"x", 5, nullptr, true, not_a_channel}},
        {"order", {"x", 5, nullptr, true, not_a_channel, Json::array({"1"}), Json::array({-1})}}}},
  };
  const Json whole[] = {"x", 5, nullptr, true, Json::array({1, 2})};
  for (const Internal& internal : internals) {
    SCOPED_TRACE(internal.name);
    EXPECT_TRUE(s->invoke(internal.name, internal.valid).value.has_value());
    for (const Json& args : whole) {
      SCOPED_TRACE(args.dump());
      EXPECT_TRUE(s->invoke(internal.name, args).error.has_value());
      expect_answers();
    }
    for (const Field& field : internal.fields) {
      for (const Json& value : field.wrong) {
        SCOPED_TRACE(field.key + " = " + value.dump());
        Json args = internal.valid;
        args[field.key] = value;
        const BridgeResult r = s->invoke(internal.name, args);
        EXPECT_TRUE(r.error.has_value());
        expect_answers();
      }
    }
  }
  EXPECT_EQ(s->invoke("__tarnwick__|first_frame", {{"ms", "x"}}).error,
            "invalid args `ms` for command `__tarnwick__|first_frame`: invalid type: string \"x\", expected f64");
}

// Raw bytes in place of the arguments object reach the command as bytes,
// which it refuses at its first argument; a command that takes none answers.
TEST_F(HostilePage, RawBytesAreRefusedAtTheFirstArgument) {
  const Json r = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const t = window.__TARNWICK_INTERNALS__;
    const settle = (p) => p.then((v) => ({ value: v }), (e) => ({ error: String(e) }));
    Promise.all([
      settle(t.invoke("import_config", new Uint8Array([123, 125]))),
      settle(t.invoke("get_logs", new Uint8Array([1, 2, 3]).buffer)),
      settle(t.invoke("get_app_version", new DataView(new ArrayBuffer(2)))),
    ]).then(done);
  )JS");
  ASSERT_EQ(r.size(), 3U) << r.dump();
  EXPECT_EQ(r[0], Json({{"error",
                         "invalid args `path` for command `import_config`: command import_config expected a "
                         "value for key path but the IPC call used a bytes payload"}}));
  EXPECT_EQ(r[1], Json({{"error",
                         "invalid args `lines` for command `get_logs`: command get_logs expected a value "
                         "for key lines but the IPC call used a bytes payload"}}));
  EXPECT_EQ(r[2], Json({{"value", "1.0.2"}}));
  expect_answers();
}

TEST_F(HostilePage, NavigationsElsewhereLeaveThePageOursWithItsBridge) {
  OriginServer other({
      {"/page.html", {200, "text/html", "<!doctype html><p>elsewhere</p>"}},
      {"/to-blank", {302, "text/plain", "", "about:blank"}},
      {"/to-data", {302, "text/plain", "", "data:text/html,<p>data</p>"}},
      {"/to-scheme", {302, "text/plain", "", "x-test://a"}},
      {"/to-file", {302, "text/plain", "", "file:///etc/passwd"}},
  });
  // Runs a hostile act; the program logs the refusal of `refused` (none: give
  // it a moment), and the same document stays: a mark set on it survives.
  auto expect_same_page = [&](const std::string& how, const std::function<void()>& act, const std::string& refused) {
    SCOPED_TRACE(how);
    const LogWatch log("hostile");
    act();
    if (refused.empty()) {
      std::this_thread::sleep_for(400ms);
    } else {
      EXPECT_TRUE(log.wait_for("refused to leave the application for " + refused));
    }
    EXPECT_EQ(s->execute("return [window.location.href, window.__mark === 'ours']"), Json::array({k_start, true}));
    expect_answers();
  };
  s->execute("window.__mark = 'ours'");
  const std::vector<std::string> targets = {
      "about:blank",
      "about:srcdoc",
      "data:text/html,<p>data</p>",
      "x-test://a",
      "http://no-such-host.invalid/",
      "https://example.invalid/",
      other.url("/page.html"),
      other.url("/to-blank"),
      other.url("/to-data"),
      other.url("/to-scheme"),
      other.url("/to-file"),
  };
  auto script = [&](const std::string& text, const Json& args = Json::array()) {
    return [&, text, args] { s->execute(text, args); };
  };
  for (const std::string& target : targets) {
    expect_same_page("location.href = " + target, script("window.location.href = arguments[0]", {target}), target);
  }
  // WebKit refuses a local file to a page of another scheme by itself.
  expect_same_page("location.href = file:", script("window.location.href = 'file:///etc/passwd'"), "");
  expect_same_page("location.replace", script("window.location.replace('about:blank')"), "about:blank");
  expect_same_page("window.open", script("window.open('about:blank')"), "");
  expect_same_page("a form sent elsewhere",
                   script(R"JS(
    const f = document.createElement("form");
    f.method = "get";
    f.action = arguments[0];
    document.body.appendChild(f);
    f.submit();
    f.remove();
  )JS",
                          {other.url("/page.html")}),
                   "");

  // Stray links clicked for real: another scheme, and a web address without
  // target "_blank", which navigates nowhere and opens nothing.
  for (const std::string& href : {std::string("x-test://a"), std::string("https://example.invalid/stray")}) {
    expect_same_page(
        "a click on " + href, [&] { click_link(*s, href, ""); }, href);
  }
  EXPECT_FALSE(wait_opened(*s, "https://example.invalid/stray", 300ms));

  // Refused before they started: the other origin was never asked.
  for (const char* path : {"/page.html", "/to-blank", "/to-data", "/to-scheme", "/to-file"}) {
    EXPECT_EQ(other.requests(path), 0) << path;
  }
}

TEST_F(HostilePage, InjectedScriptsDoNotRunWhileThePageWorks) {
  OriginServer other({{"/evil.js", {200, "text/javascript", "window.__ran.push('remote script');"}}});
  const Json got = s->execute_async(R"JS(
    const [remote, done] = arguments;
    window.__ran = [];
    const violations = [];
    const errors = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
    const inline = document.createElement("script");
    inline.textContent = "window.__ran.push('inline script')";
    document.body.appendChild(inline);
    const holder = document.createElement("div");
    holder.innerHTML = '<img src="data:image/png;base64,AAAA" onerror="window.__ran.push(\'onerror\')">';
    document.body.appendChild(holder);
    try { eval("window.__ran.push('eval')"); } catch (e) { errors.push(e.name); }
    try { new Function("window.__ran.push('function')")(); } catch (e) { errors.push(e.name); }
    setTimeout("window.__ran.push('timer text')", 0);
    const script = document.createElement("script");
    script.src = remote;
    document.body.appendChild(script);
    const a = document.createElement("a");
    a.href = "javascript:window.__ran.push('javascript address')";
    document.body.appendChild(a);
    a.click();
    setTimeout(() => {
      holder.remove(); script.remove(); inline.remove(); a.remove();
      done({ ran: window.__ran, errors, blocked: violations.includes("script-src") });
    }, 500);
  )JS",
                                    Json::array({other.url("/evil.js")}));
  EXPECT_EQ(got["ran"], Json::array()) << got.dump();
  EXPECT_EQ(got["errors"], Json::array({"EvalError", "EvalError"})) << got.dump();
  EXPECT_EQ(got["blocked"], true);
  EXPECT_EQ(other.requests("/evil.js"), 0);

  // Meanwhile the page's own scripts, styles, images and fonts work.
  EXPECT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  EXPECT_EQ(s->execute("return getComputedStyle(document.documentElement).backgroundColor"), "rgb(255, 255, 255)");
  // The page draws its logo inline; its own image file (the window's icon) still loads.
  const Json image = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const img = new Image();
    img.onload = () => done(img.naturalWidth);
    img.onerror = () => done("refused");
    img.src = "/claw.svg";
  )JS");
  EXPECT_EQ(image, 100) << image.dump();
  const Json fonts = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    Promise.all([document.fonts.load('16px "Fira Sans"'), document.fonts.load('16px "Fira Code"')])
      .then((faces) => done(faces.map((list) => list.filter((f) => f.status === "loaded").length)),
            (e) => done(String(e)));
  )JS");
  EXPECT_EQ(fonts, Json::array({1, 1})) << fonts.dump();
  expect_answers();
}

TEST_F(HostilePage, ListenersOfAReloadedPageAreGone) {
  const Json old_handler = s->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const b = window.__TARNWICK_INTERNALS__;
    const handler = b.transformCallback(() => {});
    b.invoke("plugin:event|listen", { event: "secret-event", target: { kind: "Any" }, handler })
      .then(() => done(handler), (e) => done(String(e)));
  )JS");
  ASSERT_TRUE(old_handler.is_number()) << old_handler.dump();
  s->execute("window.__mark = 'old'; setTimeout(() => window.location.reload(), 0)");
  ASSERT_TRUE(
      s->wait_for("return window.__mark === undefined && document.readyState === 'complete' && "
                  "!!window.__TARNWICK_INTERNALS__"));
  // The new page takes every callback id up to and past the old listener's;
  // only its own listener may hear the event.
  const Json seen = s->execute_async(R"JS(
    const [oldHandler, done] = arguments;
    const b = window.__TARNWICK_INTERNALS__;
    const seen = [];
    let id = 0;
    while (id < oldHandler + 5) id = b.transformCallback((e) => seen.push(["stray", e.payload]));
    const mine = b.transformCallback((e) => seen.push(["mine", e.payload]));
    b.invoke("plugin:event|listen", { event: "secret-event", target: { kind: "Any" }, handler: mine })
      .then(() => b.invoke("__automation__|emit", { event: "secret-event", payload: { secret: 1 } }))
      .then(() => setTimeout(() => done(seen), 300), (e) => done(String(e)));
  )JS",
                                     Json::array({old_handler}));
  EXPECT_EQ(seen, Json::parse(R"([["mine", {"secret": 1}]])")) << seen.dump();
  expect_answers();
}

TEST_F(HostilePage, OpenRefusesANulAndImportQuotesNothingOfTheFile) {
  const BridgeResult nul = s->invoke("plugin:shell|open", {{"path", std::string("https://a\0b", 11)}});
  EXPECT_EQ(nul.error, k_refusal);
  expect_answers();
  EXPECT_EQ(s->invoke("plugin:shell|open", {{"path", "https://opened.example/after"}}).error, std::nullopt);
  ASSERT_TRUE(wait_opened(*s, "https://opened.example/after"));
  for (const std::string& line : opened(*s)) {
    EXPECT_NE(line, "https://a");
  }

  std::ofstream(s->home() / "private.txt") << "topsecret: the first token of a file that is not ours\n";
  const BridgeResult imported = s->invoke("import_config", {{"path", (s->home() / "private.txt").string()}});
  EXPECT_EQ(imported.error, "导入内容不是有效的 JSON: parse error at line 1, column 2: unexpected character");
  EXPECT_FALSE(fs::exists(s->home() / ".openclaw/openclaw.json"));
  expect_answers();
}

// (How fast it comes back is the start-up benchmark's business; here only that
// it does, on our own page.)
TEST_F(HostilePage, AKilledWebProcessIsReplacedByAFreshPage) {
  const auto took = kill_web_process_and_wait(*s);
  ASSERT_TRUE(took.has_value()) << "the page did not come back";
  EXPECT_EQ(s->execute("return window.location.href"), k_start);
  EXPECT_TRUE(process_running(s->program_pid()));
  EXPECT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
}

// A web process that keeps dying ends on a page of our own, and the program
// stays up.
TEST(CrashLoop, EndsOnAPageOfOurOwn) {
  WindowSession s("crash-loop");
  ASSERT_TRUE(s.wait_for(k_ready, 15s));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(kill_web_process_and_wait(s).has_value());
  }
  for (pid_t p : web_processes(s)) {
    ::kill(p, SIGKILL);
  }
  s.reconnect();
  // A session made while the dead page was still being torn down goes with
  // it: another is made, until the page of our own answers.
  bool crashed_page = false;
  for (const auto end = Clock::now() + 30s; !crashed_page && Clock::now() < end;) {
    try {
      crashed_page = s.execute("return !!document.getElementById('page-crashed')") == Json(true);
    } catch (const std::exception& e) {
      if (std::string_view(e.what()).find("invalid session id") != std::string_view::npos) {
        try {
          s.reconnect();
        } catch (const std::exception&) {
        }
      }
    }
    if (!crashed_page) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(crashed_page) << page_report(s);
  EXPECT_NE(s.execute("return document.body.textContent").get<std::string>().find("Tarnwick 已停止重新加载"),
            std::string::npos);
  EXPECT_EQ(s.execute("return typeof window.__TARNWICK_INTERNALS__"), "undefined");
  EXPECT_TRUE(process_running(s.program_pid()));
  EXPECT_EQ(s.get("title"), "Tarnwick");
}

}  // namespace
}  // namespace tarnwick::testing
