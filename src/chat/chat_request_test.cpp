#include "chat/chat_request.h"

#include <gtest/gtest.h>

namespace tarnwick::chat {
namespace {

TEST(ChatRequest, RefusesMalformedRequests) {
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
  emit_chat_token(sink, {"a\n", false, "chat_1"});
  emit_chat_token(sink, {"", true, std::nullopt});
  EXPECT_EQ(sink.sent,
            (std::vector<std::string>{R"(chat-token {"content":"a\n","done":false,"error":null,"session_id":"chat_1"})",
                                      R"(chat-token {"content":"","done":true,"error":null,"session_id":null})"}));
}

}  // namespace
}  // namespace tarnwick::chat
