/*
 * Table tests for the delivery checks. Each case is a JSON text parsed into a Document and traced
 * by that text, so a failure names its input. The last lines pin the defaulting and normalising of
 * main_session_key.
 */
#include "config/delivery_channel.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(DeliveryChannel, OnlyAChannelWithSettingsThatIsNotSwitchedOff) {
  struct Case {
    const char* doc;
    bool want;
  };
  // The cases cover a non-object root or `channels`, the skipped `defaults`, `enabled` alone, a
  // non-boolean `enabled`, and a switched-off channel beside a live one.
  const Case cases[] = {
      {"{}", false},
      {"[]", false},
      {R"({"channels":[]})", false},
      {R"({"channels":{}})", false},
      {R"({"channels":{"defaults":{"heartbeat":{"showOk":true}}}})", false},
      {R"({"channels":{"telegram":{"enabled":true}}})", false},
      {R"({"channels":{"telegram":{"enabled":false,"botToken":"t"}}})", false},
      {R"({"channels":{"telegram":"on"}})", false},
      {R"({"channels":{"telegram":{"botToken":"t"}}})", true},
      {R"({"channels":{"telegram":{"enabled":"no","botToken":"t"}}})", true},
      {R"({"channels":{"slack":{"enabled":false,"botToken":"t"},"matrix":{"enabled":true,"homeserver":"h"}}})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(has_delivery_channel(Document::parse(c.doc)), c.want);
  }
}

// Where a run's announcement to "last" goes: the main session's last route,
// as OpenClaw reads it.
TEST(DeliveryChannel, ALastTargetNeedsAChannelAndARecipient) {
  struct Case {
    const char* entry;
    bool want;
  };
  // The cases cover a null entry, a blank recipient, a non-string channel, the excluded "webchat",
  // and a channel and recipient drawn from different members.
  const Case cases[] = {
      {"null", false},
      {"{}", false},
      {R"({"lastChannel":"telegram"})", false},
      {R"({"lastChannel":"telegram","lastTo":"  "})", false},
      {R"({"lastChannel":"telegram","lastTo":"4711"})", true},
      {R"({"channel":"discord","lastTo":"channel:1"})", true},
      {R"({"deliveryContext":{"channel":"Slack","to":"C1"}})", true},
      {R"({"lastChannel":"telegram","deliveryContext":{"to":"4711"}})", true},
      {R"({"lastChannel":"webchat","lastTo":"x"})", false},
      {R"({"lastChannel":7,"lastTo":"x"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(has_last_delivery_target(Document::parse(c.entry)), c.want);
  }
  EXPECT_EQ(main_session_key(Document::parse("{}")), "agent:main:main");
  // The key is trimmed and lower-cased; the empty key in the next line falls back to "main".
  EXPECT_EQ(main_session_key(Document::parse(R"({"session":{"mainKey":" Work "}})")), "agent:main:work");
  EXPECT_EQ(main_session_key(Document::parse(R"({"session":{"mainKey":""}})")), "agent:main:main");
}

}  // namespace
}  // namespace tarnwick::config
