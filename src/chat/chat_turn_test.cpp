// A chat turn whose session cannot be registered, through a stand-in
// `openclaw agent` (no gateway listens in a scratch home): the reply stands,
// the registration is tried again at the turn's end, and what still fails is
// said in the closing event.
#include "chat/chat_turn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "chat/session_store.h"
#include "support/file_size_limit.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::chat {
namespace {

namespace fs = std::filesystem;

TEST(ChatTurn, AChatThatCannotBeListedKeepsItsReplyAndSaysWhy) {
  testing::ScratchHome home;
  testing::StandinTools tools;
  ::setenv("PATH", tools.path_value().c_str(), 1);
  const std::string lock = session_index_path() + ".lock";
  fs::create_directories(sessions_dir());
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string script;  // the stand-in agent's
    std::string words;   // in the closing event; empty: none, and the chat is listed
    std::function<void()> clear = [] {};
  };
  std::optional<testing::FileSizeLimit> full;
  const std::string reply = "echo 'the reply'";
  const Case cases[] = {
      {"the lock a folder throughout", [&] { fs::create_directory(lock); }, reply, lock, [&] { fs::remove(lock); }},
      {"the disk full throughout", [&] { full.emplace(160); }, reply, "更新 sessions.json 失败", [&] { full.reset(); }},
      {"the way clear by the turn's end", [&] { fs::create_directory(lock); }, "rmdir '" + lock + "'\n" + reply, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools.add("openclaw", c.script);
    c.plant();
    testing::RecordingSink sink;
    dispatch::Dispatcher dispatcher{testing::AppDispatcher::make_table(), sink};
    const std::string session = "chat_" + std::to_string(++n);
    const auto answer =
        testing::invoke_sync(dispatcher, "chat_with_agent", {{"req", {{"message", "hi"}, {"session_id", session}}}});
    c.clear();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->get<std::string>(), "the reply");
    std::vector<Json> closing;
    for (const auto& [name, payload] : sink.events()) {
      if (name == "chat-token" && payload["done"] == true) closing.push_back(payload);
    }
    ASSERT_EQ(closing.size(), 1U);
    const auto listed = testing::invoke_sync(dispatcher, "get_chat_sessions");
    ASSERT_TRUE(listed.has_value()) << listed.error();
    bool found = false;
    for (const auto& s : *listed) found = found || s["id"] == session;
    if (c.words.empty()) {
      EXPECT_EQ(closing[0]["error"], nullptr) << closing[0].dump();
      EXPECT_TRUE(found) << listed->dump(2);
    } else {
      ASSERT_TRUE(closing[0]["error"].is_string()) << closing[0].dump();
      const std::string error = closing[0]["error"];
      EXPECT_TRUE(error.starts_with("这次对话未能加入会话列表: ")) << error;
      EXPECT_NE(error.find(c.words), std::string::npos) << error;
      EXPECT_FALSE(found) << listed->dump(2);
    }
  }
}

}  // namespace
}  // namespace tarnwick::chat
