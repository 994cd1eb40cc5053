#include "skills/skill_switch.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace tarnwick::skills {
namespace {

using testing::ScratchHome;
using testing::write_text;

// The skills' configuration view masks what the configuration's log masks:
// every env value whose name names a secret, and the secrets inside the others.
TEST(SkillSwitch, TheConfigurationViewMasksEverySecretByTheOneRule) {
  ScratchHome home;
  write_text(home.agent_home() / "skills" / "alpha" / "SKILL.md", "---\nname: Alpha\n---\n# Alpha\n");
  write_text(home.agent_home() / "openclaw.json", R"({"skills": {"entries": {"Alpha": {"apiKey": "sk-1", "env": {
    "API_TOKEN": "tok-2", "AUTHORIZATION_HEADER": "Bearer ah-3", "GITHUB_CREDENTIAL": "ghp_cred-4",
    "SLACK_WEBHOOK_URL": "https://hooks.example/services/wh-5", "DB_PASSWORD": "pw-6",
    "MIRROR": "https://user:mi-7@mirror.example/x?sig=1&access_token=qt-8", "REGION": "eu", "COUNT": 3}}}}})");
  const auto view = global_skills_config(home.path().string());
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ((*view)["entries"]["alpha"], Json::parse(R"({"enabled": true, "api_key": "***", "env": {
    "API_TOKEN": "***", "AUTHORIZATION_HEADER": "***", "DB_PASSWORD": "***", "GITHUB_CREDENTIAL": "***",
    "MIRROR": "https://***@mirror.example/x?sig=1&access_token=***", "REGION": "eu", "SLACK_WEBHOOK_URL": "***"}})"))
      << view->dump(2);
}

// Values whose names say nothing are known by their shape.
TEST(SkillSwitch, TheConfigurationViewKnowsASecretByItsShape) {
  ScratchHome home;
  write_text(home.agent_home() / "skills" / "alpha" / "SKILL.md", "---\nname: Alpha\n---\n# Alpha\n");
  write_text(home.agent_home() / "openclaw.json", R"({"skills": {"entries": {"Alpha": {"env": {
    "GH_AUTH": "gh-session-1", "SESSION_COOKIE": "sid=abc2", "X_HEADER": "Bearer 0a1b2c3d4e5f6789",
    "SLACK_URL": "https://hooks.slack.com/services/T0000/B0000/XXXXXXXXXXXX",
    "TG_URL": "https://api.telegram.org/bot123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw/sendMessage",
    "PRIVATE_PEM": "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY-----",
    "SIGNING": "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIB\n-----END EC PRIVATE KEY-----",
    "OPENAI": "sk-proj-0123456789abcdefABCDEF", "DOCS": "https://docs.example.com/guide?page=2",
    "MODEL": "anthropic/claude-opus-4-5", "AUTHOR": "Ann"}}}}})");
  const auto view = global_skills_config(home.path().string());
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ((*view)["entries"]["alpha"]["env"], Json::parse(R"({
    "AUTHOR": "Ann", "DOCS": "https://docs.example.com/guide?page=2", "GH_AUTH": "***",
    "MODEL": "anthropic/claude-opus-4-5", "OPENAI": "***", "PRIVATE_PEM": "***", "SESSION_COOKIE": "***",
    "SIGNING": "-----BEGIN EC PRIVATE KEY-----***-----END EC PRIVATE KEY-----",
    "SLACK_URL": "https://hooks.slack.com/services/***",
    "TG_URL": "https://api.telegram.org/bot***/sendMessage", "X_HEADER": "Bearer ***"})"))
      << view->dump(2);
}

}  // namespace
}  // namespace tarnwick::skills
