// The env commands on the agent's env file, through the program's command table.
#include <gtest/gtest.h>

#include <string>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::config {
namespace {

using dispatch::CommandReply;
using testing::AppDispatcher;
using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

// A key that is no variable name would be written as a line that a later read
// and the gateway's start take apart differently ("export OPENAI_API_KEY=evil="v"").
TEST(EnvCommands, AKeyThatIsNoVariableNameIsRefusedAndNothingIsWritten) {
  ScratchHome home;
  AppDispatcher call;
  const auto env = home.agent_home() / "env";
  const std::string before = "export A=\"1\"";
  write_text(env, before);
  struct Case {
    std::string key;
    bool saved;
  };
  const Case cases[] = {
      {"", false},
      {"A B", false},
      {"#K", false},
      {"export K9", false},
      {"OPENAI_API_KEY=evil", false},
      {"9LIVES", false},
      {"K-1", false},
      {"K.1", false},
      {"ключ", false},
      {" K", false},
      {"_K", true},
      {"k9", true},
      {"OPENAI_API_KEY", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key [" + c.key + "]");
    write_text(env, before);
    const CommandReply r = call("save_env_value", {{"key", c.key}, {"value", "v"}});
    if (c.saved) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(read_text(env), before + "\nexport " + c.key + "=\"v\"");
      EXPECT_EQ(call("get_env_value", {{"key", c.key}}), CommandReply(Json("v")));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(),
                "保存环境变量失败: 环境变量名 \"" + c.key + "\" 无效：只能包含字母、数字和下划线，且不能以数字开头");
      EXPECT_EQ(read_text(env), before);
    }
  }
}

}  // namespace
}  // namespace tarnwick::config
