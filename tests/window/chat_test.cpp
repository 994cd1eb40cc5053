// The chat page in the real window: the real `openclaw agent --local` answers
// through our stand-in model server, and a real gateway on port 18789 unlocks
// the input.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"
#include "window/port_lock.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void type_and_send(WindowSession& s, const std::string& text) {
  type_into(s, "[data-testid=chat-input]", text);
  click(s, "[data-testid=chat-send]");
}

// The messages on show: role, id and text of each.
const char* const k_messages =
    "return [...document.querySelectorAll('[data-testid=chat-message]')]"
    ".map(m => ({role: m.dataset.role, id: m.dataset.id, text: m.textContent}))";
const char* const k_offline = "return !!document.querySelector('[data-testid=chat-offline]')";
const char* const k_online = "return !document.querySelector('[data-testid=chat-offline]')";
const char* const k_last_reply_done =
    "const m = [...document.querySelectorAll('[data-testid=chat-message][data-role=assistant]')].pop();"
    "return !!m && /^(msg|err)-/.test(m.dataset.id)";
// A failed send: its printed error first ends as a reply, then the error takes its place.
const char* const k_last_reply_failed =
    "const m = [...document.querySelectorAll('[data-testid=chat-message][data-role=assistant]')].pop();"
    "return !!m && m.dataset.id.startsWith('err-')";

// A real gateway for as long as the object lives, stopped by pid whatever
// the test's outcome.
struct RunningGateway {
  explicit RunningGateway(const Peers& peers) { install_peers(home, peers); }
  ~RunningGateway() {
    app("stop_service");
    end_processes_with_home(home.path());
  }
  ScratchHome home;
  AppDispatcher app;
};

class ChatPageOnPort18789 : public OpenClawWindowTest {
 protected:
  static void SetUpTestSuite() {
    peers = find_peers();
    if (!peers) return;
    // The peers where a per-user install puts them (the program finds OpenClaw
    // on its PATH, its children find Node.js first in that folder); OpenClaw's
    // provider in the window's home is our server.
    s = std::make_unique<WindowSession>("chat", std::vector<std::string>{"PATH=" + peers->path_value()});
    link_peers(s->home());
    server = std::make_unique<ModelServer>();
    write_model_config(s->home() / ".openclaw", *server,
                       {{"update", {{"checkOnStart", false}}}, {"discovery", {{"mdns", {{"mode", "off"}}}}}});
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
    click(*s, "[data-testid=sidebar] nav button[data-page=chat]");
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=chat-input]')", 10s));
  }
  static void TearDownTestSuite() {
    s.reset();
    server.reset();
  }
  static inline std::unique_ptr<WindowSession> s;
  static inline std::unique_ptr<ModelServer> server;
};

TEST_F(ChatPageOnPort18789, TalksToTheAgentOnceTheGatewayRuns) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  // Without a gateway the page is locked.
  ASSERT_TRUE(s->wait_for(k_offline, 5s));
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-offline]').textContent").get<std::string>(),
            "OpenClaw 核心服务未启动对话功能现已被锁定，请前往左侧「仪表盘」中启动服务后再试。");
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=chat-input]').disabled"), true);
  screenshot(*s, "chat-offline.png");

  RunningGateway gateway(*peers);
  ASSERT_FALSE(configure_gateway().has_value());
  const dispatch::CommandReply started = gateway.app("start_service");
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_TRUE(s->wait_for(k_online, 8s)) << "the notice stayed";

  // 1. A reply rendered as Markdown: paragraphs, a list and highlighted code.
  server->reply_in_pieces(ModelServer::markdown_reply());
  server->pace_stream(40ms);
  type_and_send(*s, "Show me a plan");
  ASSERT_TRUE(s->wait_for(k_last_reply_done, 120s)) << s->execute(k_messages).dump(2);
  const Json shown = s->execute(k_messages);
  ASSERT_EQ(shown.size(), 2u) << shown.dump(2);
  EXPECT_EQ(shown[0]["text"].get<std::string>().find("Show me a plan"), 0u);
  EXPECT_TRUE(shown[1]["id"].get<std::string>().starts_with("msg-")) << shown.dump(2);
  const Json rendered = s->execute(R"JS(
    const m = document.querySelectorAll('[data-testid=chat-message][data-role=assistant]')[0];
    const panel = m.querySelector('[data-testid=code-panel]');
    const keyword = [...panel.querySelectorAll('pre span')].find(t => t.textContent === 'def');
    return {items: [...m.querySelectorAll('li')].map(li => li.textContent),
            paragraphBreak: !!m.querySelector('p br'),
            language: panel.querySelector('span').textContent,
            code: [...panel.querySelector('pre').children].map(line => line.textContent).join('\n'),
            keywordColour: keyword ? getComputedStyle(keyword).color : null};
  )JS");
  EXPECT_EQ(rendered["items"], Json::array({"apples", "pears", "plums"})) << rendered.dump(2);
  EXPECT_EQ(rendered["paragraphBreak"], true);
  EXPECT_EQ(rendered["language"], "PYTHON");
  EXPECT_EQ(rendered["code"], "def greet(name):\n    return \"hi \" + name  # a comment") << rendered.dump(2);
  EXPECT_EQ(rendered["keywordColour"], "rgb(86, 156, 214)");  // #569CD6
  screenshot(*s, "chat-conversation.png");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=chat-session-item]').length === 1", 10s));
  const std::string first =
      s->execute("return document.querySelector('[data-testid=chat-session-item]').dataset.sessionId");

  // 2. A second chat answers while the first is on show: its reply stays in
  // its own session.
  server->reply_when("second chat", {"The second ", "chat's answer.\n"});
  click(*s, "[data-testid=new-chat]");
  type_and_send(*s, "second chat please");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=chat-message]').length === 1", 5s));
  click(*s, "[data-testid=chat-session-item][data-session-id='" + first + "']");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=chat-session-item]').length === 2", 120s));
  const Json still_first = s->execute(k_messages);
  ASSERT_EQ(still_first.size(), 2u) << still_first.dump(2);
  EXPECT_EQ(still_first[1]["text"].get<std::string>().find("second"), std::string::npos) << still_first.dump(2);
  const std::string second = s->execute(
      "return [...document.querySelectorAll('[data-testid=chat-session-item]')].map(e => e.dataset.sessionId)"
      ".find(id => id !== arguments[0])",
      Json::array({first}));
  click(*s, "[data-testid=chat-session-item][data-session-id='" + second + "']");
  ASSERT_TRUE(s->wait_for("return document.querySelectorAll('[data-testid=chat-message]').length === 2", 10s));
  EXPECT_EQ(s->execute(k_messages)[1]["text"].get<std::string>().find("The second chat's answer."), 0u);

  // 3. The provider refuses the key: the error, not the printed text as a reply.
  server->fail_when("please fail", 401, "Incorrect API key provided: sk-tarnwick-test");
  click(*s, "[data-testid=new-chat]");
  type_and_send(*s, "please fail");
  ASSERT_TRUE(s->wait_for(k_last_reply_failed, 120s)) << s->execute(k_messages).dump(2);
  const Json failed = s->execute(k_messages);
  ASSERT_EQ(failed.size(), 2u) << failed.dump(2);
  EXPECT_EQ(failed[1]["text"].get<std::string>().find("错误: 401 Incorrect API key provided: sk-tarnwick-test"), 0u)
      << failed.dump(2);
  screenshot(*s, "chat-provider-error.png");
}

}  // namespace
}  // namespace tarnwick::testing
