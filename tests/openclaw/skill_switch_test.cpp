// A skill's switch through the dispatcher: stored where OpenClaw reads it
// (`skills.entries.<key>.enabled`, the key declared by the skill or its name),
// read back by skill id, and refused without a write when OpenClaw refuses the
// resulting document.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/document.h"
#include "support/invoke.h"
#include "support/openclaw_validate.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;

namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(SkillSwitch, StoresTheSwitchUnderTheSkillsKeyAndRefusesWhatOpenClawRefuses) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::ScratchHome home;
  testing::install_peers(home, peers);
  const fs::path skills = home.agent_home() / "skills";
  write_text(skills / "alpha" / "SKILL.md", "---\nname: Alpha\ndescription: Sorts files\n---\n# Alpha\n");
  write_text(skills / "beta" / "SKILL.md",
             "---\nname: Beta\nmetadata: {\"openclaw\": {\"skillKey\": \"beta-key\"}}\n---\n");
  const fs::path config = home.agent_home() / "openclaw.json";
  write_text(config, R"({"gateway": {"mode": "local"}, "skills": {"entries": {"beta-key": {
    "env": {"BETA_API_KEY": "sk-secret", "BETA_REGION": "eu"}, "apiKey": "sk-other"}}}})");
  testing::AppDispatcher call;

  const CommandReply off = call("toggle_skill_enabled", {{"skillId", "alpha"}, {"enabled", false}});
  ASSERT_TRUE(off.has_value()) << off.error();
  EXPECT_EQ(*off, Json(false));
  const CommandReply beta = call("toggle_skill_enabled", {{"skillId", "beta"}, {"enabled", false}});
  ASSERT_TRUE(beta.has_value()) << beta.error();
  auto doc = config::parse_document(read_text(config)).value();
  EXPECT_EQ(doc["skills"]["entries"]["Alpha"], Json::parse(R"({"enabled": false})"));
  EXPECT_EQ(doc["skills"]["entries"]["beta-key"]["enabled"], false);
  EXPECT_EQ(doc["skills"]["entries"]["beta-key"]["apiKey"], "sk-other");
  EXPECT_EQ(doc["gateway"]["mode"], "local");
  EXPECT_TRUE(testing::validate_files({config}).front().valid);

  // Read back by skill id, the secrets left in the document.
  const CommandReply stored = call("get_global_skills_config");
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ((*stored)["entries"]["alpha"]["enabled"], false);
  EXPECT_EQ((*stored)["entries"]["beta"], Json::parse(R"({"enabled": false, "api_key": "***",
    "env": {"BETA_API_KEY": "***", "BETA_REGION": "eu"}})"));

  // A document OpenClaw refuses (a text where a port goes) is not written.
  doc["gateway"]["port"] = "eighteen";
  write_text(config, doc.dump());
  const std::string before = read_text(config);
  const CommandReply refused = call("toggle_skill_enabled", {{"skillId", "alpha"}, {"enabled", true}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("保存技能开关失败: 配置校验未通过:\ngateway.port: ")) << refused.error();
  EXPECT_EQ(read_text(config), before);

  const CommandReply unknown = call("toggle_skill_enabled", {{"skillId", "nope"}, {"enabled", true}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "技能不存在: nope");
}

}  // namespace
}  // namespace tarnwick
