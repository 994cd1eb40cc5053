/*
 * Checks that malformed chat requests are refused and that a "chat-token" event serializes its
 * members in a fixed order. Also checks when an agent id is removed before a request goes out,
 * using the default agent taken from sample configurations. Ends with direct cases of
 * `normalized_agent_id`.
 */
#include "chat/chat_request.h"

#include <gtest/gtest.h>

namespace tarnwick::chat {
namespace {

TEST(ChatRequest, RefusesMalformedRequests) {
  // In order: not an object or array; missing message; numeric message; a non-boolean `local`; an
  // empty array; and a null message.
  const Json bad[] = {Json("text"),         Json::object(),
                      Json{{"message", 1}}, Json{{"message", "m"}, {"local", "yes"}},
                      Json::array(),        Json{{"message", nullptr}}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.dump());
    EXPECT_FALSE(ChatRequest::decode_record(b).has_value());
  }
}

TEST(ChatRequest, TokenEventKeepsItsMembersInOrderAndNamesTheSession) {
  struct Sink : dispatch::EventSink {
    void emit(const std::string& event, const Json& payload) override { sent.push_back(event + " " + payload.dump()); }
    std::vector<std::string> sent;
  } sink;
  // The positional initializer fills content, done, then session_id, and leaves error empty.
  emit_chat_token(sink, {"a\n", false, "chat_1"});
  emit_chat_token(sink, {"", true, std::nullopt});
  // The expected strings show the member order, and null for the missing error and session.
  EXPECT_EQ(sink.sent,
            (std::vector<std::string>{R"(chat-token {"content":"a\n","done":false,"error":null,"session_id":"chat_1"})",
                                      R"(chat-token {"content":"","done":true,"error":null,"session_id":null})"}));
}

}  // namespace
// An agent id is compared as OpenClaw reads it, with the default agent that
// its configuration names; only that one is left out of what OpenClaw is given.
TEST(ChatRequest, OnlyTheDefaultAgentIsLeftOutOfWhatOpenClawIsGiven) {
  struct Case {
    const char* config;
    const char* agent_id;
    bool left_out;
  };
  // " Main " trims and lowercases to "main". With `default` set to false on one entry and 0 on the
  // other, neither counts, so the first entry, "work", is the default.
  const Case cases[] = {
      {"{}", "main", true},
      {"{}", " Main ", true},
      {"{}", "work", false},
      {"{}", "", false},  // an empty id names none: OpenClaw is given it as it is
      {"{}", "teststub/main", false},
      {R"({"agents":{"list":[{"id":"work"},{"id":"main"}]}})", "main", false},
      {R"({"agents":{"list":[{"id":"work"},{"id":"main"}]}})", "WORK", true},
      {R"({"agents":{"list":[{"id":"work"},{"id":"home","default":true}]}})", "home", true},
      {R"({"agents":{"list":[{"id":"work","default":false},{"id":"home","default":0}]}})", "work", true},
      {R"({"agents":{"list":[{"id":"  "}]}})", "main", true},
      {R"({"agents":{"list":["x",{"id":"Team Blue!"}]}})", "team-blue", true},
      {R"({"agents":{"list":[]}})", "main", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.config) + " / " + c.agent_id);
    const auto config = config::parse_document(c.config);
    ASSERT_TRUE(config.has_value());
    ChatRequest req;
    req.agent_id = c.agent_id;
    // Each case goes through the same steps as a real turn: the configuration's default agent
    // first, then the request rewrite.
    const ChatRequest sent = request_for_openclaw(req, default_agent_id(*config));
    EXPECT_EQ(!sent.agent_id.has_value(), c.left_out);
  }
  // The fast path refuses a leading "-", so the slow path runs and then strips the dashes.
  EXPECT_EQ(normalized_agent_id("--dev"), "dev");
  EXPECT_EQ(normalized_agent_id("a b%%c-"), "a-b-c");
  EXPECT_EQ(normalized_agent_id("%%%"), "main");
  // Seventy valid characters exceed 64, so they take the slow path and are cut to 64.
  EXPECT_EQ(normalized_agent_id(std::string(70, 'x')), std::string(64, 'x'));
}

}  // namespace tarnwick::chat
