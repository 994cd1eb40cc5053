#include "config/openclaw_verdict.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(OpenClawVerdict, ReadsTheValidatorsAnswerWhereverItStands) {
  struct Case {
    std::string_view output;
    std::optional<std::string> error;  // none: valid
  };
  const Case cases[] = {
      {R"({"valid":true,"path":"/x.json"})", std::nullopt},
      // A warning line ahead of the answer.
      {"[plugins] warn: {odd}\n{\"valid\":true}", std::nullopt},
      {R"({"valid": false, "path": "/x.json", "issues": [
          {"path": "gateway.port", "message": "Invalid input: expected number, received string"},
          {"path": "", "message": "Unrecognized key: \"x\""}]})",
       "配置校验未通过:\ngateway.port: Invalid input: expected number, received string\nUnrecognized key: \"x\""},
      {R"({"valid": false})", "配置校验未通过:\nOpenClaw 认为此配置无效"},
      // Not the validator's answer: what the runner said.
      {"  找不到 openclaw 命令  ", "配置校验失败: 找不到 openclaw 命令"},
      {"", "配置校验失败: OpenClaw 没有给出校验结果"},
      {R"({"ok": true})", "配置校验失败: {\"ok\": true}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const auto v = verdict_from_output(c.output);
    if (!c.error) {
      EXPECT_TRUE(v.has_value()) << v.error();
    } else {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), *c.error);
    }
  }
}

}  // namespace
}  // namespace tarnwick::config
