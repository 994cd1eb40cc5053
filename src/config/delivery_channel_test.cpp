#include "config/delivery_channel.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(DeliveryChannel, OnlyAChannelWithSettingsThatIsNotSwitchedOff) {
  struct Case {
    const char* doc;
    bool want;
  };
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

}  // namespace
}  // namespace tarnwick::config
