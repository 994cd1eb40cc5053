/*
 * Drives a Bridge against a fake host whose post queues tasks for the test thread, which acts as
 * the main loop. The fixture's call helper sends one page call and pumps that queue until the
 * answer arrives, checking that the answer came on the test thread. The tests cover routing, the
 * fixed refusal texts, the shell's address filter, event delivery by target and by document, type
 * checks on internal calls, dialog and process requests, and what the page script contains.
 */
#include "webview/bridge/bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "webview/host.h"

namespace tarnwick::webview {

using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::Responder;

namespace {

// Records what the bridge asks of the window; `post` queues tasks for the test's
// "main loop" (`run_posted`), as GTK would.
class FakeHost : public Host {
 public:
  // This may be called from worker threads, hence the lock; notify wakes a run_until that is
  // waiting for work.
  void post(std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_cv.notify_all();
  }
  // Runs posted tasks until `done` holds or two seconds pass.
  void run_until(const std::function<bool()>& done) {
    // The two-second limit keeps a call that is never answered from hanging the test; the caller
    // then sees done still false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < end) {
      std::unique_lock lock(m_mutex);
      // Waiting at most 20 ms lets done be rechecked even when nothing has been posted.
      m_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return !m_tasks.empty(); });
      while (!m_tasks.empty()) {
        auto t = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The lock is released while a task runs, because a task may post more, and post takes the
        // same lock.
        lock.unlock();
        main_thread_calls += t ? 1 : 0;
        t();
        lock.lock();
      }
    }
  }
  // Each event or channel delivery reaches the page as one script, so the tests read deliveries
  // from here.
  void evaluate(std::string script) override { scripts.push_back(std::move(script)); }
  // Opening always succeeds at once, so only the shell's own filter decides what is refused.
  void open_uri(const std::string& uri, std::function<void(std::expected<void, std::string>)> done) override {
    opened.push_back(uri);
    done({});
  }
  // The request is recorded for inspection, and every dialog answers the same path at once.
  void file_dialog(FileDialogRequest request, std::function<void(Json)> done) override {
    dialogs.push_back(std::move(request));
    done(Json("/tmp/chosen.json"));
  }
  void notify(const std::string& title, const std::optional<std::string>&) override { notes.push_back(title); }
  void quit(int code) override { quit_code = code; }
  void restart() override { restarted = true; }

  std::vector<std::string> scripts;
  std::vector<std::string> opened;
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> notes;
  std::optional<int> quit_code;
  bool restarted = false;
  int main_thread_calls = 0;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_tasks;
};

class BridgeTest : public ::testing::Test {
 protected:
  // Automation is on, so the __automation__ hooks work, with two workers. Members are built in
  // order, so context and host exist before the bridge that keeps references to them.
  BridgeTest() : context(*build_app_context()), bridge(context, make_table(), host, BridgeOptions{true, 2}) {}

  static CommandTable make_table() {
    CommandTable t;
    t.add("get_app_version", [](const CommandRequest&) -> CommandReply { return Json("1.0.2"); });
    // This command emits from its worker before resolving, which is the path a back-end event
    // takes to the page's listeners.
    t.add_async("chat_with_agent", [](CommandRequest call, Responder r) {
      call.events->emit("chat-token", {{"content", "hi"}, {"done", true}, {"error", nullptr}});
      r.resolve("hi");
    });
    return t;
  }

  CommandReply call(const std::string& name, Json args = Json::object(), ContentKind content = ContentKind::local,
                    std::string page = "p1") {
    std::optional<CommandReply> got;
    const auto caller = std::this_thread::get_id();
    // The hub's current document token is set before the call, so a listener made by the call
    // belongs to that page.
    bridge.events().set_page(std::move(page));
    bridge.call(BridgeCall{name, std::move(args), "main", content}, [&, caller](CommandReply r) {
      // The callback must run on this thread, the one pumping the fake loop; an answer given
      // straight from a worker would fail here.
      EXPECT_EQ(std::this_thread::get_id(), caller) << "answered off the main loop";
      got = std::move(r);
    });
    host.run_until([&] { return got.has_value(); });
    EXPECT_TRUE(got.has_value()) << name << " was never answered";
    // A call that timed out yields a rejection reading "no answer", after the failed expectation
    // above.
    return got.value_or(std::unexpected(std::string("no answer")));
  }

  // Returns the rejection text, or "(resolved)", so that a call that resolved fails a text
  // comparison visibly.
  static std::string error_of(const CommandReply& r) { return r ? std::string("(resolved)") : r.error(); }

  AppContext context;
  FakeHost host;
  Bridge bridge;
};

TEST_F(BridgeTest, RoutesApplicationAndPluginCommandsAndAnswersOnTheMainLoop) {
  EXPECT_EQ(call("get_app_version").value(), "1.0.2");
  EXPECT_EQ(call("plugin:app|version").value(), "1.0.2");
  EXPECT_EQ(call("plugin:app|name").value(), "Tarnwick");
  EXPECT_EQ(call("plugin:app|identifier").value(), "com.tarnwick.manager");
  // No update address configured: the updater finds nothing.
  EXPECT_EQ(call("plugin:updater|check").value(), Json());
  EXPECT_GT(host.main_thread_calls, 0);
}

TEST_F(BridgeTest, RefusesWithTheFixedTexts) {
  // A permission refusal names the full command, while a command that the plugin does not know
  // names only the part after the "|". A missing argument gives the invalid-args text.
  const std::pair<std::string, std::string> cases[] = {
      {"get_global_skills_config", "Command get_global_skills_config not found"},
      {"plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:nosuch|thing", "Command plugin:nosuch|thing not allowed by ACL"},
      {"plugin:fs|scope-app-recursive", "Command scope-app-recursive not found"},
      {"plugin:menu|new", "Command new not found"},
      {"plugin:updater|download", "Command download not found"},
      {"plugin:resources|close",
       "invalid args `rid` for command `plugin:resources|close`: "
       "command plugin:resources|close missing required key rid"},
      {"__automation__|emitx", "Command __automation__|emitx not found"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(error_of(call(name)), text) << name;
  }
  // The same command that is allowed for local content is refused for remote content by the
  // permission check.
  EXPECT_EQ(error_of(call("plugin:app|version", Json::object(), ContentKind::remote)),
            "Command plugin:app|version not allowed by ACL");
}

TEST_F(BridgeTest, ShellOpensOnlyWebMailAndTelephoneAddresses) {
  const std::string refusal =
      R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  const std::pair<std::string, bool> cases[] = {
      {"https://docs.openclaw.ai/", true},
      {"http://127.0.0.1:18789/?token=x", true},
      {"mailto:someone@example.com", true},
      {"tel:123456", true},
      {"/home/user", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"https://x", false},
      {"javascript:alert(1)", false},
      {"C:\\Users", false},
  };
  for (const auto& [path, ok] : cases) {
    SCOPED_TRACE(path);
    const CommandReply r = call("plugin:shell|open", {{"path", path}});
    EXPECT_EQ(r.has_value(), ok);
    if (!ok) {
      EXPECT_EQ(error_of(r), refusal);
    }
  }
  EXPECT_EQ(host.opened, (std::vector<std::string>{"https://docs.openclaw.ai/", "http://127.0.0.1:18789/?token=x",
                                                   "mailto:someone@example.com", "tel:123456"}));
  for (const char* c : {"execute", "spawn", "kill", "stdin_write"}) {
    // Each process-running shell command is refused by scope, whatever program is named.
    EXPECT_EQ(error_of(call(std::string("plugin:shell|") + c, {{"program", "sh"}})),
              "the shell scope allows no program");
  }
  EXPECT_EQ(error_of(call("plugin:fs|exists", {{"path", "/etc"}})), "forbidden path: /etc");
}

TEST_F(BridgeTest, DeliversEventsToTheirListenersByTarget) {
  const CommandReply any =
      call("plugin:event|listen", {{"event", "chat-token"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  const CommandReply other =
      call("plugin:event|listen",
           {{"event", "chat-token"}, {"target", {{"kind", "AnyLabel"}, {"label", "x"}}}, {"handler", 8}});
  ASSERT_TRUE(any && other);

  // A back-end event from a worker reaches both listeners through the main loop.
  EXPECT_EQ(call("chat_with_agent").value(), "hi");
  // The reply and the two deliveries travel separately, so the test keeps pumping until both
  // scripts are in.
  host.run_until([&] { return host.scripts.size() >= 2; });
  ASSERT_EQ(host.scripts.size(), 2U);
  // A delivery calls deliver with the handler id, the event with its listener id and payload, and
  // the page token as the last argument.
  EXPECT_EQ(host.scripts[0], "window.__TARNWICK_INTERNALS__.deliver(7,{\"event\":\"chat-token\",\"id\":" + any->dump() +
                                 ",\"payload\":{\"content\":\"hi\",\"done\":true,\"error\":null}},\"p1\");");

  host.scripts.clear();
  ASSERT_TRUE(
      call("plugin:event|emit_to", {{"target", {{"kind", "AnyLabel"}, {"label", "main"}}}, {"event", "chat-token"}}));
  EXPECT_EQ(host.scripts.size(), 1U) << "only the listener of any target hears an event for window main";
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "settings"}, {"event", "chat-token"}}));
  // An event for another window reaches neither listener.
  EXPECT_EQ(host.scripts.size(), 1U);

  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "chat-token"}, {"eventId", *any}}));
  host.scripts.clear();
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "chat-token"}, {"payload", 1}}));
  // After the unlisten only handler 8 is left, and a plain emit reaches it.
  EXPECT_EQ(host.scripts.size(), 1U);
  EXPECT_EQ(
      error_of(call("plugin:event|listen", {{"event", "x"}})),
      "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen missing required key "
      "handler");
}

TEST_F(BridgeTest, ListenersAndChannelsBelongToTheDocumentThatMadeThem) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "secret-event"}, {"handler", 3}}));
  // The document goes (a reload): its listener goes with it.
  bridge.events().page_gone();
  EXPECT_EQ(bridge.events().listener_count(), 0U);
  // The new listener is made by document p2 and hears only other-event.
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "other-event"}, {"handler", 3}}, ContentKind::local, "p2"));
  host.scripts.clear();
  ASSERT_TRUE(call("__automation__|emit", {{"event", "secret-event"}, {"payload", "s"}}, ContentKind::local, "p2"));
  ASSERT_TRUE(call("__automation__|emit", {{"event", "other-event"}, {"payload", "o"}}, ContentKind::local, "p2"));
  host.run_until([&] { return !host.scripts.empty(); });
  // The listener for secret-event went with the old document, so only other-event is delivered,
  // addressed to p2.
  ASSERT_EQ(host.scripts.size(), 1U);
  EXPECT_NE(host.scripts[0].find(R"("payload":"o"},"p2");)"), std::string::npos) << host.scripts[0];

  // Channel messages are addressed to the document that opened the channel,
  // whichever document is there when they go out.
  host.scripts.clear();
  ASSERT_TRUE(call("__automation__|channel",
                   {{"channel", {{"__channel__", 4U}}}, {"messages", Json::array({"m"})}, {"order", Json::array({0})}},
                   ContentKind::local, "p2"));
  // The page changes after the channel call but before its messages go out.
  bridge.events().set_page("p3");
  host.run_until([&] { return host.scripts.size() >= 2; });
  ASSERT_EQ(host.scripts.size(), 2U);
  EXPECT_EQ(host.scripts[0], R"(window.__TARNWICK_INTERNALS__.deliver(4,{"index":0,"message":"m"},"p2");)");
  // The end marker carries index 1, the count of messages, so the page drops the channel after
  // handing over message 0.
  EXPECT_EQ(host.scripts[1], R"(window.__TARNWICK_INTERNALS__.deliver(4,{"index":1,"end":true},"p2");)");
}

TEST_F(BridgeTest, InternalCallsRefuseArgumentsOfTheWrongType) {
  EXPECT_TRUE(call("__tarnwick__|first_frame", {{"ms", 250}}));
  const std::pair<std::string, Json> cases[] = {
      {"__tarnwick__|first_frame", {{"ms", "x"}}},
      {"__tarnwick__|first_frame", {{"ms", nullptr}}},
      {"__tarnwick__|first_frame", "x"},
      {"__tarnwick__|first_frame", Json::array({1})},
      {"__automation__|emit", {{"event", 5}}},
      {"__automation__|emit", "x"},
      {"__automation__|channel", {{"channel", "x"}, {"messages", Json::array()}, {"order", Json::array()}}},
      {"__automation__|channel", {{"channel", {{"__channel__", 1}}}, {"messages", 5}, {"order", Json::array()}}},
      {"__automation__|channel",
       {{"channel", {{"__channel__", 1}}}, {"messages", Json::array()}, {"order", Json::array({-1})}}},
      {"__automation__|channel", nullptr},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name + " " + args.dump());
    // Each wrong type, wrong argument shape or negative index must give a rejection rather than a
    // resolve.
    EXPECT_FALSE(call(name, args));
  }
  // Type errors and missing keys have distinct texts. A string given as the whole argument counts
  // as missing every key.
  EXPECT_EQ(error_of(call("__tarnwick__|first_frame", {{"ms", nullptr}})),
            "invalid args `ms` for command `__tarnwick__|first_frame`: invalid type: null, expected f64");
  EXPECT_EQ(error_of(call("__automation__|emit", "x")),
            "invalid args `event` for command `__automation__|emit`: command __automation__|emit missing required key "
            "event");
}

TEST_F(BridgeTest, PassesDialogOptionsAndProcessRequestsToTheWindow) {
  // The dialog options are decoded into a FileDialogRequest for the host, with its kind, default
  // path and filters with their extensions.
  const CommandReply chosen =
      call("plugin:dialog|save",
           {{"options",
             {{"defaultPath", "openclaw-config.json"}, {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}}});
  EXPECT_EQ(chosen.value(), "/tmp/chosen.json");
  ASSERT_EQ(host.dialogs.size(), 1U);
  EXPECT_EQ(host.dialogs[0].kind, FileDialogRequest::Kind::save);
  EXPECT_EQ(host.dialogs[0].default_path, "openclaw-config.json");
  ASSERT_EQ(host.dialogs[0].filters.size(), 1U);
  EXPECT_EQ(host.dialogs[0].filters[0].extensions, std::vector<std::string>{"json"});
  // Filters given as a string instead of a list refuse the call.
  EXPECT_FALSE(call("plugin:dialog|open", {{"options", {{"filters", "json"}}}}));

  EXPECT_TRUE(call("plugin:process|exit", {{"code", 3}}));
  EXPECT_EQ(host.quit_code, 3);
  EXPECT_TRUE(call("plugin:process|restart"));
  EXPECT_TRUE(host.restarted);
}

TEST_F(BridgeTest, PageScriptDefinesTheBridgeOnlyForOurOriginWithItsKey) {
  // The key and origin here are arbitrary; the checks look for them where the placeholders were
  // substituted.
  const std::string script = bridge.page_script("k3y", {"tarnwick://localhost"});
  EXPECT_NE(script.find(R"(["tarnwick://localhost"].indexOf(window.location.origin))"), std::string::npos);
  EXPECT_NE(script.find(R"(var key = "k3y";)"), std::string::npos);
  // The plugins' scripts follow in their order: the shell's link listener first.
  const auto link = script.find("plugin:shell|open");
  const auto note = script.find("plugin:notification|notify");
  const auto opener = script.find("plugin:opener|open_url");
  // Each plugin script is found by a command name it sends, and these must appear in the order of
  // the plugins.
  EXPECT_TRUE(link != std::string::npos && link < note && note < opener);
}

}  // namespace
}  // namespace tarnwick::webview
