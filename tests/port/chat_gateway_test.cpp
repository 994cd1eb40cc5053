// A chat turn while the real gateway runs on port 18789: it goes through the
// gateway's agent method on our own connection, and each piece the stand-in
// model writes reaches the page as a "chat-token" event while the turn runs.
#include <gtest/gtest.h>

#include <mutex>

#include "chat/session_store.h"
#include "platform/file_system.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "util/json_read.h"

namespace tarnwick {

using dispatch::CommandReply;
using dispatch::Dispatcher;
using dispatch::EventSink;

namespace {

using namespace std::chrono_literals;
using testing::ModelServer;

// Each event with the time it arrived.
class TimedSink : public EventSink {
 public:
  struct Event {
    std::string name;
    Json payload;
    std::chrono::steady_clock::time_point at;
  };
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({event, payload, std::chrono::steady_clock::now()});
    // Whether the session was in the index when its first piece came.
    if (event == "chat-token" && payload["session_id"].is_string() &&
        !m_indexed_at_first.contains(payload["session_id"])) {
      const std::string id = payload["session_id"];
      const auto text = platform::real_file_system().read(chat::session_index_path());
      const auto index = text ? try_parse_json(*text) : std::nullopt;
      m_indexed_at_first[id] = index && index->is_object() && index->contains(id);
    }
  }
  bool indexed_at_first(const std::string& session) const {
    std::lock_guard lock(m_mutex);
    return m_indexed_at_first.value(session, false);
  }
  std::vector<Event> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Event> m_events;
  Json m_indexed_at_first = Json::object();
};

class ChatThroughGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value())
        << "port 18789 is taken by a program these tests did not start";
    TARNWICK_REQUIRE_PEERS(peers);
    testing::install_peers(m_home, peers);
    testing::write_model_config(
        m_home.agent_home(), m_server,
        {{"gateway", {{"mode", "local"}, {"bind", "loopback"}, {"auth", {{"token", std::string(48, 'c')}}}}},
         {"discovery", {{"mdns", {{"mode", "off"}}}}},
         {"update", {{"checkOnStart", false}}}});
    const CommandReply started = call("start_service");
    ASSERT_TRUE(started.has_value()) << started.error();
  }
  void TearDown() override {
    call("stop_service");
    testing::end_processes_with_home(m_home.path());
  }
  CommandReply call(std::string name, Json args = Json::object()) {
    return testing::invoke_sync(m_dispatcher, std::move(name), std::move(args));
  }
  std::vector<TimedSink::Event> tokens_of(const std::string& session) const {
    std::vector<TimedSink::Event> out;
    for (const auto& e : m_sink.events()) {
      if (e.name == "chat-token" && e.payload["session_id"] == session) out.push_back(e);
    }
    return out;
  }

  testing::PortLock m_lock;
  testing::ScratchHome m_home;
  ModelServer m_server;
  TimedSink m_sink;
  Dispatcher m_dispatcher{testing::AppDispatcher::make_table(), m_sink};
};

TEST_F(ChatThroughGateway, PiecesArriveWhileTheModelWritesAndAFailingProviderIsShown) {
  const std::vector<std::string> pieces = {"Fir", "st ", "piece, ", "then ", "the ", "rest."};
  m_server.reply_in_pieces(pieces);
  m_server.pace_stream(300ms);
  const std::string session = "chat_1700000000101";
  // The page asks for local mode: the running gateway takes the turn anyway.
  const CommandReply answer = call("chat_with_agent", {{"req",
                                                        {{"message", "hello gateway"},
                                                         {"session_id", session},
                                                         {"agent_id", "teststub/stub-model"},
                                                         {"local", true}}}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->get<std::string>(), "First piece, then the rest.");

  const auto events = tokens_of(session);
  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events.back().payload["done"], true);
  std::string streamed;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["done"], false);
    EXPECT_EQ(events[i].payload["error"], nullptr);
    streamed += events[i].payload["content"].get<std::string>();
  }
  EXPECT_EQ(streamed, "First piece, then the rest.");
  // The first piece was on its way long before the model had written the last.
  const auto sent = m_server.sent_chunks();
  ASSERT_FALSE(sent.empty());
  EXPECT_LT(events.front().at, sent.back().sent);

  // Registered once the gateway took the turn, before its reply was written
  // (a window closed during the reply keeps the chat in the list).
  EXPECT_TRUE(m_sink.indexed_at_first(session));
  // The gateway kept the transcript; the session is listed with our label.
  const Json index = Json::parse(testing::read_text(chat::session_index_path()));
  bool found = false;
  for (const auto& [key, entry] : index.items()) found = found || entry.value("sessionId", "") == session;
  EXPECT_TRUE(found) << index.dump(2);
  const CommandReply listed = call("get_chat_sessions");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(listed->size(), 1U) << listed->dump(2);
  const CommandReply history = call("get_chat_history", {{"sessionId", session}});
  ASSERT_TRUE(history.has_value()) << history.error();
  ASSERT_GE((*history)["messages"].size(), 2U) << history->dump(2);
  EXPECT_EQ((*history)["messages"][1]["content"], "First piece, then the rest.");
  // The gateway handed the agent the message behind a stamp of the time in
  // its zone; the history shows what was typed.
  EXPECT_EQ((*history)["messages"][0]["content"], "hello gateway");

  // A provider that refuses the key: its words are the call's error, and the
  // closing event still comes.
  m_server.fail_with(401, "Incorrect API key provided: sk-tarnwick-test");
  const std::string failing = "chat_1700000000102";
  const CommandReply failed = call("chat_with_agent", {{"req", {{"message", "hello"}, {"session_id", failing}}}});
  ASSERT_FALSE(failed.has_value()) << failed->dump();
  EXPECT_NE(failed.error().find("Incorrect API key provided"), std::string::npos) << failed.error();
  const auto closing = tokens_of(failing);
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back().payload["done"], true);
}

// Chats that name the agent "main" through the gateway (which would run each
// in the agent's one main session, under a session id of its own making, and
// list that session as "main"):
// each keeps a transcript of its own, and deleting one leaves the other whole.
TEST_F(ChatThroughGateway, ChatsNamingAnAgentKeepATranscriptEach) {
  m_server.reply("gateway reply");
  const auto history_of = [this](const std::string& session) {
    std::vector<std::string> texts;
    const CommandReply history = call("get_chat_history", {{"sessionId", session}});
    EXPECT_TRUE(history.has_value()) << history.error();
    if (!history) return texts;
    for (const auto& m : (*history)["messages"]) {
      texts.push_back(m["role"].get<std::string>() + ": " + m["content"].get<std::string>());
    }
    return texts;
  };
  for (const char* session : {"chat_G1", "chat_G2"}) {
    const CommandReply answer = call("chat_with_agent", {{"req",
                                                          {{"message", std::string("to ") + session},
                                                           {"session_id", session},
                                                           {"agent_id", "main"},
                                                           {"local", true}}}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->get<std::string>(), "gateway reply");
  }
  const auto first = history_of("chat_G1");
  EXPECT_EQ(first, (std::vector<std::string>{"user: to chat_G1", "assistant: gateway reply"}));
  EXPECT_EQ(history_of("chat_G2"), (std::vector<std::string>{"user: to chat_G2", "assistant: gateway reply"}));
  ASSERT_TRUE(call("delete_chat_session", {{"sessionId", "chat_G2"}}).has_value());
  EXPECT_EQ(history_of("chat_G1"), first);
  const CommandReply listed = call("get_chat_sessions");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // The agent's own main session was never made (the gateway files a turn
  // that names the agent under "agent:main:main", a session of its own id).
  ASSERT_EQ(listed->size(), 1U) << listed->dump(2);
  EXPECT_EQ((*listed)[0]["id"], "chat_G1");
}

}  // namespace
}  // namespace tarnwick
