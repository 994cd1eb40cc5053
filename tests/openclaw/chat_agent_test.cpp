// The chat command against the real `openclaw agent --local`, whose provider is
// our stand-in model server on 127.0.0.1, in a scratch home. Each run takes
// seconds, so each test checks all it can of one or two runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

#include "chat/session_store.h"
#include "support/black_hole_proxy.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;
using dispatch::Dispatcher;

namespace {

using testing::install_peers;
using testing::ModelServer;
using testing::RecordingSink;
using testing::ScratchHome;
namespace fs = std::filesystem;

class ChatWithAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    auto peers = testing::find_peers();
    if (!peers) {
      if (std::getenv("CI") != nullptr) FAIL() << "the setup did not install OpenClaw";
      GTEST_SKIP() << "OpenClaw test peer not installed (run scripts/setup.sh)";
    }
    install_peers(home, *peers);
  }
  void use_server() {
    testing::write_model_config(home.agent_home(), server,
                                {{"update", {{"checkOnStart", false}}}, {"discovery", {{"mdns", {{"mode", "off"}}}}}});
  }
  CommandReply chat(const Json& req) { return testing::invoke_sync(dispatcher, "chat_with_agent", {{"req", req}}); }
  static Json index() { return Json::parse(testing::read_text(chat::session_index_path())); }
  // The streamed pieces of one session, and whether its closing event came last.
  std::string streamed(const std::string& session, bool* closed) const {
    std::string text;
    *closed = false;
    for (const auto& [name, payload] : sink.events()) {
      if (name != "chat-token" || payload["session_id"] != session) continue;
      EXPECT_FALSE(*closed) << "a piece after the closing event";
      EXPECT_EQ(payload["error"], nullptr);
      if (payload["done"] == true) {
        *closed = true;
      } else {
        text += payload["content"].get<std::string>();
      }
    }
    return text;
  }

  ScratchHome home;
  ModelServer server;
  RecordingSink sink;
  Dispatcher dispatcher{testing::AppDispatcher::make_table(), sink};
};

TEST_F(ChatWithAgent, RepliesArriveWholeWithTheirLineBreaksAndTheSessionIsListedOnce) {
  use_server();
  server.reply_in_pieces(ModelServer::markdown_reply());
  server.reply_when("long please", ModelServer::long_reply());
  const std::string message = "hi & | > $HOME \"q\" %PATH%\nline2";
  const std::string session = "chat_1700000000001";
  const CommandReply answer =
      chat({{"message", message}, {"session_id", session}, {"agent_id", "teststub/stub-model"}, {"local", true}});
  ASSERT_TRUE(answer.has_value()) << answer.error();

  // The provider saw the message as typed.
  ASSERT_FALSE(server.completions().empty());
  EXPECT_EQ(ModelServer::last_user_text(server.completions().back().json()), message);

  std::string want;
  for (const auto& p : ModelServer::markdown_reply()) want += p;
  bool closed = false;
  const std::string pieces = streamed(session, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(pieces, want + "\n");
  EXPECT_EQ(answer->get<std::string>(), want);

  // A fresh agent home has no index: the first chat creates it.
  const Json index = Json::parse(testing::read_text(chat::session_index_path()));
  ASSERT_TRUE(index.contains(session)) << index.dump(2);
  const CommandReply listed = testing::invoke_sync(dispatcher, "get_chat_sessions");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["name"], "新对话");
  // Ours, or the model OpenClaw recorded in our entry with its provider.
  EXPECT_EQ((*listed)[0]["model"], "teststub/stub-model");

  // A second turn of the same session: a long reply in many reads of the pipe.
  const CommandReply long_answer = chat({{"message", "long please"}, {"session_id", session}});
  ASSERT_TRUE(long_answer.has_value()) << long_answer.error();
  std::string long_want;
  for (const auto& p : ModelServer::long_reply()) long_want += p;
  ASSERT_GT(long_want.size(), 5000u);
  EXPECT_EQ(long_answer->get<std::string>(), long_want.substr(0, long_want.size() - 1));  // trimmed
  EXPECT_EQ(long_answer->get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  // Registered once. OpenClaw itself now keeps the entry up to date (its model,
  // token counts, skills), under our key and with our label.
  const Json after = Json::parse(testing::read_text(chat::session_index_path()));
  EXPECT_EQ(after.size(), 1u) << after.dump(2);
  EXPECT_EQ(after[session]["label"], "新对话");
  EXPECT_EQ(after[session]["sessionId"], session);
  EXPECT_GT(after[session]["updatedAt"].get<std::uint64_t>(), index[session]["updatedAt"].get<std::uint64_t>());

  const CommandReply history = testing::invoke_sync(dispatcher, "get_chat_history", {{"sessionId", session}});
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json& messages = (*history)["messages"];
  ASSERT_EQ(messages.size(), 4u) << history->dump(2);
  EXPECT_EQ(messages[0]["content"], message);
  EXPECT_EQ(messages[1]["content"], want);
}

TEST_F(ChatWithAgent, AProviderThatRefusesTheKeyFailsTheCallWithItsWords) {
  use_server();
  server.fail_with(401, "Incorrect API key provided: sk-tarnwick-test");
  const std::string session = "chat_1700000000003";
  const CommandReply answer = chat({{"message", "hello"}, {"session_id", session}, {"agent_id", ""}, {"local", true}});
  ASSERT_FALSE(answer.has_value()) << answer->dump();
  EXPECT_EQ(answer.error(), "401 Incorrect API key provided: sk-tarnwick-test");
  bool closed = false;
  streamed(session, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(ChatWithAgent, AProviderThatNeverAnswersFailsTheCallWithOpenClawsMessage) {
  // Connections are taken and never answered; OpenClaw gives up after its
  // turn time-out, prints its message, records the turn as aborted and exits 0.
  testing::BlackHoleProxy silent;
  testing::write_model_config(
      home.agent_home(), server,
      {{"update", {{"checkOnStart", false}}},
       {"discovery", {{"mdns", {{"mode", "off"}}}}},
       {"models", {{"providers", {{ModelServer::k_provider, {{"baseUrl", silent.url() + "/v1"}}}}}}},
       {"agents", {{"defaults", {{"timeoutSeconds", 10}}}}}});
  const std::string session = "chat_1700000000005";
  auto running = std::async(std::launch::async, [&] {
    return chat({{"message", "hello"}, {"session_id", session}, {"local", true}});
  });
  // While the turn still waits for the provider (a window closed now keeps
  // the chat), the session is listed already.
  while (silent.connections() == 0 && running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
  }
  EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(index().contains(session)) << index().dump(2);
  const CommandReply answer = running.get();
  ASSERT_FALSE(answer.has_value()) << answer->dump();
  EXPECT_NE(answer.error().find("timed out"), std::string::npos) << answer.error();
  EXPECT_GT(silent.connections(), 0);
  bool closed = false;
  streamed(session, &closed);
  EXPECT_TRUE(closed);

  // Its history shows the turn by its error, not as an empty reply.
  const CommandReply history = testing::invoke_sync(dispatcher, "get_chat_history", {{"sessionId", session}});
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json& messages = (*history)["messages"];
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["role"], "assistant") << history->dump(2);
  EXPECT_TRUE(messages.back()["content"].get<std::string>().starts_with("错误: ")) << history->dump(2);
}

TEST_F(ChatWithAgent, NoKeyForTheDefaultProviderFailsTheCallWithOpenClawsError) {
  testing::write_text(home.agent_home() / "openclaw.json",
                      R"({"gateway":{"mode":"local"},"update":{"checkOnStart":false}})");
  const std::string session = "chat_1700000000004";
  const CommandReply answer = chat({{"message", "hello"}, {"session_id", session}});
  ASSERT_FALSE(answer.has_value()) << answer->dump();
  EXPECT_TRUE(answer.error().starts_with("FailoverError: No API key found for provider")) << answer.error();
  bool closed = false;
  EXPECT_EQ(streamed(session, &closed), "");
  EXPECT_TRUE(closed);
  // Registered all the same, although OpenClaw wrote no transcript for it.
  EXPECT_FALSE(std::filesystem::exists(*chat::default_transcript_path(session)));
  const Json registered = index();
  ASSERT_TRUE(registered.contains(session)) << registered.dump(2);
  EXPECT_EQ(registered[session]["model"], "default");
}

// The user's messages and the assistant's texts of a session's history, in order.
std::vector<std::string> history_texts(Dispatcher& dispatcher, const std::string& session) {
  const CommandReply history = testing::invoke_sync(dispatcher, "get_chat_history", {{"sessionId", session}});
  EXPECT_TRUE(history.has_value()) << history.error();
  std::vector<std::string> texts;
  if (!history) return texts;
  for (const auto& m : (*history)["messages"])
    texts.push_back(m["role"].get<std::string>() + ": " + m["content"].get<std::string>());
  return texts;
}

// Chats that name the agent "main" (OpenClaw would file each under the
// agent's one main session, whatever its session id) in a home whose agent
// has a main session already: each chat keeps a transcript of its own, its
// turn's outcome is read where OpenClaw wrote it, and deleting one leaves the
// others whole.
TEST_F(ChatWithAgent, ChatsNamingAnAgentKeepATranscriptEach) {
  use_server();
  server.reply("reply to a");
  server.fail_when("message b", 401, "Incorrect API key provided: sk-tarnwick-test");
  const fs::path earlier = fs::path(chat::sessions_dir()) / "earlier.jsonl";
  const std::string earlier_text =
      R"({"type":"message","id":"e1","message":{"role":"user","content":"earlier words","timestamp":1}})"
      "\n";
  testing::write_text(earlier, earlier_text);
  testing::write_text(
      chat::session_index_path(),
      Json{{"agent:main:main", {{"sessionId", "earlier"}, {"sessionFile", earlier.string()}, {"updatedAt", 1}}}}.dump(
          2));

  const CommandReply a =
      chat({{"message", "message a"}, {"session_id", "chat_A"}, {"agent_id", "main"}, {"local", true}});
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->get<std::string>(), "reply to a");
  const CommandReply b =
      chat({{"message", "message b"}, {"session_id", "chat_B"}, {"agent_id", "main"}, {"local", true}});
  ASSERT_FALSE(b.has_value()) << b->dump();
  EXPECT_NE(b.error().find("Incorrect API key provided"), std::string::npos) << b.error();

  const std::vector<std::string> a_history = history_texts(dispatcher, "chat_A");
  EXPECT_EQ(a_history, (std::vector<std::string>{"user: message a", "assistant: reply to a"}));
  const std::vector<std::string> b_history = history_texts(dispatcher, "chat_B");
  ASSERT_EQ(b_history.size(), 2U);
  EXPECT_EQ(b_history[0], "user: message b");
  EXPECT_TRUE(b_history[1].starts_with("assistant: 错误: ")) << b_history[1];
  EXPECT_EQ(testing::read_text(earlier), earlier_text);

  ASSERT_TRUE(testing::invoke_sync(dispatcher, "delete_chat_session", {{"sessionId", "chat_B"}}).has_value());
  EXPECT_EQ(history_texts(dispatcher, "chat_A"), a_history);
  EXPECT_EQ(testing::read_text(earlier), earlier_text);
  const CommandReply listed = testing::invoke_sync(dispatcher, "get_chat_sessions");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  std::set<std::string> ids;
  for (const auto& s : *listed) ids.insert(s["id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"chat_A", "earlier"})) << listed->dump(2);
}

// Values that look like OpenClaw's own options ("--version" once printed
// OpenClaw's version as the reply) reach it as the values they are.
TEST_F(ChatWithAgent, ValuesThatLookLikeOptionsReachOpenClawAsValues) {
  use_server();
  server.reply("plain reply");
  struct Case {
    Json req;
    std::string failure;     // empty: the model answers
    bool or_answer = false;  // the model's answer will do too
  };
  const std::vector<Case> cases = {
      {{{"message", "--version"}, {"session_id", "s_1"}}, ""},
      {{{"message", "-V"}, {"session_id", "s_2"}}, ""},
      {{{"message", "--dev"}, {"session_id", "s_3"}}, ""},
      {{{"message", "--profile"}, {"session_id", "s_4"}}, ""},
      // OpenClaw judges each as the value it is, and says so. A session id it
      // refuses as new it takes from the entry we registered, when that came
      // first.
      {{{"message", "hi"}, {"session_id", "-V"}}, "Invalid session ID: -V", true},
      {{{"message", "hi"}, {"session_id", "--profile"}}, "Invalid session ID: --profile", true},
      {{{"message", "hi"}, {"session_id", "s_agent"}, {"agent_id", "--dev"}}, "Unknown agent id \"--dev\""},
      {{{"message", "hi"}, {"session_id", "s_thinking"}, {"thinking", "--version"}}, "Invalid thinking level"},
  };
  // Side by side: each is a start of OpenClaw.
  std::vector<std::future<CommandReply>> answers;
  for (const auto& c : cases) answers.push_back(std::async(std::launch::async, [&] { return chat(c.req); }));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.req.dump());
    const CommandReply answer = answers[i].get();
    if (c.failure.empty() || (c.or_answer && answer.has_value())) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(answer->get<std::string>(), "plain reply");
    } else {
      ASSERT_FALSE(answer.has_value()) << answer->dump();
      EXPECT_NE(answer.error().find(c.failure), std::string::npos) << answer.error();
    }
  }
  std::multiset<std::string> messages;
  for (const auto& r : server.completions()) messages.insert(ModelServer::last_user_text(r.json()));
  for (const char* m : {"--version", "-V", "--dev", "--profile"}) EXPECT_EQ(messages.count(m), 1u) << m;
}

}  // namespace
}  // namespace tarnwick
