#include "chat/session_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "shell/awaited_runners.h"
#include "support/build_paths.h"
#include "support/file_size_limit.h"
#include "support/scratch.h"

namespace tarnwick::chat {
namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::expected<Registered, std::string> registered(const std::string& id, const std::string& model, std::int64_t ms) {
  return shell::run_here(register_session(id, model, ms));
}
std::expected<Json, std::string> deleted(const std::string& id) { return shell::run_here(delete_session(id)); }

// A scratch agent home holding the session folder that a real run left
// (tests/fixtures/chat_session), its paths pointed at the scratch home.
class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixture = fs::path(TARNWICK_BUILD_SOURCE_DIR) / "tests" / "fixtures" / "chat_session";
    for (const auto& entry : fs::directory_iterator(fixture)) {
      std::string text = read_text(entry.path());
      text = replace(replace(text, "@SESSIONS@", sessions_dir()), "@HOME@", home.path().string());
      write_text(fs::path(sessions_dir()) / entry.path().filename(), text);
    }
  }
  static std::string replace(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
      text.replace(pos, from.size(), to);
    }
    return text;
  }
  Json index() const { return Json::parse(read_text(session_index_path())); }

  ScratchHome home;
};

TEST_F(Sessions, ListsEveryEntryNewestFirst) {
  Json doc = index();
  doc["broken"] = "not an object";
  write_text(session_index_path(), doc.dump(2));
  auto list = list_sessions();
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0], Json({{"id", "chat_1700000000001"},
                              {"name", "新对话"},
                              {"updated_at", 1797380530000u},
                              {"model", "stub/stub-model"},
                              {"kind", nullptr}}));
  // OpenClaw's own entry and chat_1700000000003 were changed at the same
  // time: key order decides.
  EXPECT_EQ((*list)[1]["id"], "a1b2c3");
  EXPECT_EQ((*list)[1]["name"], "main");  // the last part of agent:main:main
  // The gateway's entry names the model's id and its provider apart.
  EXPECT_EQ((*list)[1]["model"], "stub/stub-model");
  EXPECT_EQ((*list)[2]["id"], "chat_1700000000003");
  EXPECT_EQ((*list)[3],
            Json({{"id", "unknown"}, {"name", "broken"}, {"updated_at", 0}, {"model", nullptr}, {"kind", nullptr}}));
}

// The index after two scheduled runs through the real gateway, which files
// each run's session under the job's key and the run's
// (tests/fixtures/cron_sessions): one entry per session, and a delete takes
// every key that names it.
TEST_F(Sessions, AScheduledRunsSessionIsListedOnceAndDeletedUnderEveryKey) {
  const fs::path fixture =
      fs::path(TARNWICK_BUILD_SOURCE_DIR) / "tests" / "fixtures" / "cron_sessions" / "sessions.json";
  write_text(session_index_path(), read_text(fixture));
  auto list = list_sessions();
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 2u) << list->dump(1);
  EXPECT_EQ((*list)[0], Json({{"id", "cc2b5cba-c4c6-4ff4-9b17-aad847bde632"},
                              {"name", "Cron: cli route"},
                              {"updated_at", 1797413341544u},
                              {"model", "teststub/stub-model"},
                              {"kind", nullptr}}));
  EXPECT_EQ((*list)[1]["id"], "8a0a2221-f2f3-4a7e-ac1a-060aea3abaf5");
  EXPECT_EQ((*list)[1]["name"], "Cron: file route");

  // Keys of one session that differ: the newest time, a label over a key's
  // tail, and the newest entry's model win, whatever the key order.
  Json doc = index();
  doc["a:old"] = {{"sessionId", "s1"}, {"updatedAt", 5}, {"label", "Named"}, {"model", "m-old"}, {"kind", "direct"}};
  doc["b:run-key"] = {{"sessionId", "s1"}, {"updatedAt", 9}, {"model", "m-new"}};
  doc["c:older"] = {{"sessionId", "s1"}, {"updatedAt", 1}, {"label", "Older name"}};
  write_text(session_index_path(), doc.dump(2));
  list = list_sessions();
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[2],
            Json({{"id", "s1"}, {"name", "Named"}, {"updated_at", 9u}, {"model", "m-new"}, {"kind", "direct"}}));

  ASSERT_TRUE(deleted("cc2b5cba-c4c6-4ff4-9b17-aad847bde632").has_value());
  const Json after = index();
  for (const auto& [key, entry] : after.items()) EXPECT_EQ(key.find("396e4584"), std::string::npos) << key;
  EXPECT_EQ(after.size(), 5u);  // the other run's two keys and s1's three
  list = list_sessions();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 2u);
}

TEST_F(Sessions, ListingCopesWithAMissingOrBrokenIndex) {
  fs::remove(session_index_path());
  EXPECT_EQ(list_sessions().value(), Json::array());
  // A broken or too deep index is refused in words, with where it breaks.
  const struct {
    std::string text;
    const char* error;
  } broken[] = {
      {"{\"a\": ", "sessions.json: parse error at line 1, column 7: the text ends inside the value"},
      {"{\"a\":\n" + std::string(60000, '[') + std::string(60000, ']') + "}",
       "sessions.json: parse error at line 2, column 256: nesting deeper than 256 levels"},
      {"{\"a\": \"\xC0\"}", "sessions.json: not valid UTF-8 at line 1, column 8"},
  };
  for (const auto& b : broken) {
    write_text(session_index_path(), b.text);
    EXPECT_EQ(list_sessions().error(), b.error);
  }
  write_text(session_index_path(), "[1, 2]");
  EXPECT_EQ(list_sessions().value(), Json::array());
}

// The index is read as a stream of events: only an entry's own members count,
// whatever its other members hold and however large they are.
TEST_F(Sessions, ListingTakesOnlyEachEntrysOwnMembers) {
  const std::string huge(3 << 20, 'p');  // longer than a piece of the file
  const auto entry = [](const std::string& id, int updated) {
    return Json({{"sessionId", id}, {"updatedAt", updated}, {"label", "L" + id}});
  };
  const auto listed = [](const std::string& id, const std::string& name, int updated, Json model = nullptr) {
    return Json({{"id", id}, {"name", name}, {"updated_at", updated}, {"model", model}, {"kind", nullptr}});
  };
  const struct {
    const char* title;
    std::string text;
    Json want;
  } cases[] = {
      {"members nested deeper are not the entry's",
       R"({"agent:main:k": {"sessionId": "s", "skillsSnapshot": {"label": "inner", "updatedAt": 7, "model": "m"},)"
       R"( "runs": [{"label": "x"}]}})",
       Json::array({listed("s", "k", 0)})},
      {"an entry that is not an object, whatever it holds",
       R"({"a": [{"sessionId": "x", "label": "y"}], "b": "text", "c": {"sessionId": "c", "updatedAt": 3}})",
       Json::array({listed("c", "c", 3), listed("unknown", "a", 0), listed("unknown", "b", 0)})},
      {"members of another type, or given twice (the first counts)",
       R"({"a": {"sessionId": 5, "label": ["no"], "updatedAt": -4, "model": {"id": "m"}},)"
       R"( "b": {"sessionId": "b", "updatedAt": 2.5, "model": "m1", "model": "m2"}})",
       Json::array({listed("unknown", "a", 0), listed("b", "b", 0, "m1")})},
      // The gateway rewrites our entry after a turn with the model's id and its
      // provider apart: the listed model keeps the provider.
      {"a model and its provider",
       R"({"a": {"sessionId": "a", "updatedAt": 2, "model": "standin-1", "modelProvider": "openai-custom"},)"
       R"( "b": {"sessionId": "b", "updatedAt": 1, "model": "relay/m1", "modelProvider": "relay"},)"
       R"( "c": {"sessionId": "c", "model": "m1", "modelProvider": ""}})",
       Json::array({listed("a", "a", 2, "openai-custom/standin-1"), listed("b", "b", 1, "relay/m1"),
                    listed("c", "c", 0, "m1")})},
      {"a key given twice: its last entry",
       "{\"a\": " + entry("1", 1).dump() + ", \"a\": " + entry("2", 2).dump() + "}",
       Json::array({listed("2", "L2", 2)})},
      {"an entry larger than a piece of the file between two others",
       "{\"a\": " + entry("1", 1).dump() + ", \"b\": {\"sessionId\": \"2\", \"prompt\": \"" + huge +
           "\", \"updatedAt\": 2}, \"c\": " + entry("3", 3).dump() + "}",
       Json::array({listed("3", "L3", 3), listed("2", "b", 2), listed("1", "L1", 1)})},
      {"nested as deep as allowed", "{\"a\": " + std::string(255, '[') + std::string(255, ']') + "}",
       Json::array({listed("unknown", "a", 0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    write_text(session_index_path(), c.text);
    auto list = list_sessions();
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(*list, c.want);
  }
  // One level deeper is refused, where it goes too deep.
  write_text(session_index_path(), "{\"a\": " + std::string(256, '[') + std::string(256, ']') + "}");
  EXPECT_EQ(list_sessions().error(),
            "sessions.json: parse error at line 1, column 262: nesting deeper than 256 levels");
  // The transcript named by an entry after a huge one is found.
  write_text(session_index_path(), "{\"a\": {\"prompt\": \"" + huge +
                                       "\"}, \"b\": {\"sessionId\": \"s\", \"sessionFile\": \"" + sessions_dir() +
                                       "/elsewhere.jsonl\"}}");
  EXPECT_EQ(transcript_path("s"), sessions_dir() + "/elsewhere.jsonl");
}

TEST_F(Sessions, HistoryGivesTheTranscriptsMessagesCleaned) {
  auto history = session_history("chat_1700000000001");
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json& messages = (*history)["messages"];
  ASSERT_EQ(messages.size(), 2u);  // the header, model and custom records are skipped
  EXPECT_EQ(messages[0]["role"], "user");
  EXPECT_EQ(messages[0]["content"], "hi & | > $HOME \"q\"\nline2");
  EXPECT_EQ(messages[1]["role"], "assistant");
  // A reply keeps its Markdown: paragraphs, the fence and the code's indentation.
  const std::string reply = messages[1]["content"];
  EXPECT_NE(reply.find("of text.\n\n- apples"), std::string::npos) << reply;
  EXPECT_NE(reply.find("```python\ndef greet(name):\n    return"), std::string::npos) << reply;
  EXPECT_GT(messages[1]["timestamp"].get<std::uint64_t>(), 1700000000000u);
  EXPECT_FALSE(messages[1]["id"].get<std::string>().empty());
}

// The transcript is read in pieces: a line longer than a piece, lines cut
// between two pieces and a last line without a line feed are read whole.
TEST_F(Sessions, HistoryReadsLinesOfAnyLengthAcrossPieces) {
  const auto line = [](int i, const std::string& text) {
    return Json({{"type", "message"},
                 {"id", "m" + std::to_string(i)},
                 {"message", {{"role", "user"}, {"content", text}, {"timestamp", i}}}})
        .dump();
  };
  const std::string huge(3 << 20, 'x');
  std::string text = line(0, huge) + "\r\n";
  for (int i = 1; text.size() < (4u << 20); ++i) text += line(i, "第 " + std::to_string(i) + " 行") + "\n";
  text += "{\"type\": \"message\", \"message\": \n";  // broken: skipped
  text += line(-1, "last");                           // no line feed
  write_text(fs::path(sessions_dir()) / "long.jsonl", text);
  auto history = session_history("long");
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json& messages = (*history)["messages"];
  ASSERT_GT(messages.size(), 1000u);
  EXPECT_EQ(messages[0]["content"], huge);
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    ASSERT_EQ(messages[i]["content"], "第 " + std::to_string(i) + " 行") << i;
    ASSERT_EQ(messages[i]["timestamp"], i);
  }
  EXPECT_EQ(messages.back()["content"], "last");
}

// Read in pieces, a file is still refused where a whole read would refuse it.
TEST_F(Sessions, FilesTooLargeToReadWholeAreRefused) {
  const std::string transcript = sessions_dir() + "/chat_1700000000001.jsonl";
  fs::resize_file(transcript, platform::k_max_read_size + 1);  // sparse: no time, no disk
  EXPECT_EQ(session_history("chat_1700000000001").error(), "读取会话文件失败: " + transcript + ": larger than 64 MB");
  fs::resize_file(session_index_path(), platform::k_max_read_size + 1);
  EXPECT_EQ(list_sessions().error(), session_index_path() + ": larger than 64 MB");
}

TEST_F(Sessions, HistoryShowsAFailedTurnByItsError) {
  // A real run against a provider that refused the key: the assistant entry
  // holds no text, only stopReason "error" and the message.
  auto history = session_history("chat_1700000000003");
  ASSERT_TRUE(history.has_value()) << history.error();
  const Json& messages = (*history)["messages"];
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0]["role"], "user");
  EXPECT_EQ(messages.back()["role"], "assistant") << messages.dump(2);
  EXPECT_EQ(messages.back()["content"], "错误: 401 Incorrect API key provided: sk-tarnwick-test");
  EXPECT_EQ(messages.back().value("failed", false), true);
  EXPECT_FALSE(messages[0].contains("failed"));
}

TEST_F(Sessions, HistoryFollowsTheIndexAndRefusesWhatItCannotFind) {
  // agent:main:main names its transcript; the key alone finds it too.
  Json doc = index();
  fs::rename(fs::path(sessions_dir()) / "a1b2c3.jsonl", fs::path(sessions_dir()) / "moved.jsonl");
  doc["agent:main:main"]["sessionFile"] = sessions_dir() + "/moved.jsonl";
  write_text(session_index_path(), doc.dump(2));
  for (const char* id : {"a1b2c3", "agent:main:main"}) {
    auto history = session_history(id);
    ASSERT_TRUE(history.has_value()) << history.error();
    EXPECT_EQ((*history)["messages"].size(), 2u);
  }
  const struct {
    std::string id, error;
  } failures[] = {
      {"nothing-here", "找不到会话文件: " + sessions_dir() + "/nothing-here.jsonl"},
      {"../escape", "找不到会话文件: " + sessions_dir() + "/../escape.jsonl"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.id);
    auto r = session_history(f.id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), f.error);
  }
}

TEST_F(Sessions, DeleteRemovesTheEntryAndBothTranscripts) {
  const fs::path named = fs::path(sessions_dir()) / "other-name.jsonl";
  const fs::path default_path = fs::path(sessions_dir()) / "s9.jsonl";
  write_text(named, "{}\n");
  write_text(default_path, "{}\n");
  Json doc = index();
  doc["agent:main:s9"] = {{"sessionId", "s9"}, {"sessionFile", named.string()}};
  doc["s9"] = {{"sessionId", "other"}};  // matched by sessionId, never by key
  write_text(session_index_path(), doc.dump(2));
  ASSERT_TRUE(deleted("s9").has_value());
  EXPECT_FALSE(fs::exists(named));
  EXPECT_FALSE(fs::exists(default_path));
  EXPECT_FALSE(index().contains("agent:main:s9"));
  EXPECT_TRUE(index().contains("s9"));

  ASSERT_TRUE(deleted("a1b2c3").has_value());
  EXPECT_FALSE(fs::exists(fs::path(sessions_dir()) / "a1b2c3.jsonl"));
  EXPECT_FALSE(index().contains("agent:main:main"));
  EXPECT_TRUE(index().contains("chat_1700000000001"));
}

// A deletion that is refused keeps the transcript and the entry: the index is
// settled before the transcript goes.
TEST_F(Sessions, ARefusedDeletionChangesNothing) {
  const std::string id = "chat_1700000000001";
  const fs::path transcript = fs::path(sessions_dir()) / (id + ".jsonl");
  const std::string conversation = read_text(transcript);
  const std::string good = read_text(session_index_path());
  const std::string lock = session_index_path() + ".lock";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string words;  // in the refusal
    std::function<void()> clear = [] {};
  };
  std::optional<testing::FileSizeLimit> full;
  const Case cases[] = {
      {"the lock held (an empty lock file just made)", [&] { write_text(lock, ""); }, lock, [&] { fs::remove(lock); }},
      {"the index truncated", [&] { write_text(session_index_path(), good.substr(0, good.size() / 2)); },
       "sessions.json: "},
      {"the index not UTF-8", [&] { write_text(session_index_path(), "{\"a\": \"\xff\"}"); }, "sessions.json: "},
      {"the disk full", [&] { full.emplace(good.size() / 2); }, "更新 sessions.json 失败", [&] { full.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    const std::string index_before = read_text(session_index_path());
    const auto r = shell::run_here(delete_session(id, {milliseconds(300), milliseconds(30'000)}));
    c.clear();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.words), std::string::npos) << r.error();
    EXPECT_EQ(read_text(transcript), conversation);
    EXPECT_EQ(read_text(session_index_path()), index_before);
    for (const auto& e : fs::directory_iterator(sessions_dir())) {
      EXPECT_FALSE(e.path().string().ends_with(".deleting")) << e.path();
    }
    write_text(session_index_path(), good);
  }
  // Once nothing stands in the way, both go.
  ASSERT_TRUE(deleted(id).has_value());
  EXPECT_FALSE(fs::exists(transcript));
  EXPECT_FALSE(index().contains(id));
}

// Entries that name one transcript under two sessions (OpenClaw's shared
// entry of an agent): deleting one session keeps the file the other lists.
TEST_F(Sessions, DeleteKeepsATranscriptThatAnotherSessionNames) {
  const fs::path shared = fs::path(sessions_dir()) / "chat_1700000000001.jsonl";
  const std::string conversation = read_text(shared);
  Json doc = index();
  doc["agent:main:main"]["sessionId"] = "chat_b";
  doc["agent:main:main"]["sessionFile"] = shared.string();
  write_text(session_index_path(), doc.dump(2));
  ASSERT_TRUE(deleted("chat_b").has_value());
  EXPECT_EQ(read_text(shared), conversation);
  EXPECT_FALSE(index().contains("agent:main:main"));
  EXPECT_TRUE(index().contains("chat_1700000000001"));
  ASSERT_TRUE(session_history("chat_1700000000001").has_value());
}

TEST_F(Sessions, DeleteOfAnUnknownSessionWritesNothing) {
  const auto before = fs::last_write_time(session_index_path());
  const std::string text = read_text(session_index_path());
  ASSERT_TRUE(deleted("no-such-session").has_value());
  EXPECT_EQ(read_text(session_index_path()), text);
  EXPECT_EQ(fs::last_write_time(session_index_path()), before);
}

TEST_F(Sessions, DeleteLeavesTranscriptsOutsideTheSessionsFolderAlone) {
  const fs::path outside = home.path() / "important.jsonl";
  write_text(outside, "keep\n");
  Json doc = index();
  doc["x"] = {{"sessionId", "x"}, {"sessionFile", outside.string()}};
  write_text(session_index_path(), doc.dump(2));
  ASSERT_TRUE(deleted("x").has_value());
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(index().contains("x"));
}

TEST_F(Sessions, RegistrationAddsANewSessionOnceAndKeepsEverythingElse) {
  const std::string before = read_text(session_index_path());
  EXPECT_EQ(registered("chat_42", "stub/stub-model", 42), Registered::added);
  const Json doc = index();
  EXPECT_EQ(doc["chat_42"], Json({{"label", "新对话"},
                                  {"model", "stub/stub-model"},
                                  {"sessionFile", sessions_dir() + "/chat_42.jsonl"},
                                  {"sessionId", "chat_42"},
                                  {"updatedAt", 42}}));
  // Other entries survive unchanged, unknown fields and big numbers included.
  Json old = Json::parse(before);
  for (const auto& [key, value] : old.items()) EXPECT_EQ(doc[key], value) << key;
  const std::string after = read_text(session_index_path());
  EXPECT_FALSE(after.ends_with("\n"));
  EXPECT_EQ(registered("chat_42", "other", 43), Registered::known);
  EXPECT_EQ(read_text(session_index_path()), after);
  EXPECT_EQ(registered("a/b", "m", 1), Registered::skipped);
  // The index's times are unsigned: a clock before 1970 is stored as 0.
  EXPECT_EQ(registered("chat_43", "m", -5), Registered::added);
  EXPECT_EQ(index()["chat_43"]["updatedAt"], 0);
}

TEST_F(Sessions, RegistrationCreatesAMissingIndexButLeavesABrokenOneAlone) {
  fs::remove(session_index_path());
  EXPECT_EQ(registered("agent:main:x", "default", 7), Registered::added);
  EXPECT_EQ(index()["agent:main:x"]["sessionFile"], sessions_dir() + "/agent_main_x.jsonl");
  EXPECT_FALSE(fs::exists(session_index_path() + ".lock"));  // taken and let go
  write_text(session_index_path(), "not json");
  EXPECT_EQ(registered("chat_9", "default", 9), Registered::skipped);
  EXPECT_EQ(read_text(session_index_path()), "not json");
}

TEST_F(Sessions, ConcurrentRegistrationsAndDeletesLoseNothing) {
  constexpr int k_writers = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < k_writers; ++i) {
    threads.emplace_back([i] {
      registered("chat_t" + std::to_string(i), "m", static_cast<std::int64_t>(i));
      if (i % 2 == 0) deleted("chat_t" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  const Json doc = index();
  for (int i = 0; i < k_writers; ++i) EXPECT_EQ(doc.contains("chat_t" + std::to_string(i)), i % 2 == 1) << i;
  EXPECT_TRUE(doc.contains("agent:main:main"));
}

TEST_F(Sessions, AFailedTurnIsFoundAfterWhereTheRunBegan) {
  const std::string path = sessions_dir() + "/failed.jsonl";
  const std::string good = read_text(fs::path(sessions_dir()) / "chat_1700000000001.jsonl");
  const std::string failed = read_text(fs::path(sessions_dir()) / "chat_1700000000003.jsonl");
  write_text(path, failed);
  EXPECT_EQ(failed_turn_error(path, 0), "401 Incorrect API key provided: sk-tarnwick-test");
  // A later good turn: the earlier failure is not this run's.
  write_text(path, failed + good);
  EXPECT_EQ(failed_turn_error(path, failed.size()), std::nullopt);
  EXPECT_EQ(failed_turn_error(path, 0), std::nullopt);
  EXPECT_EQ(failed_turn_error(sessions_dir() + "/missing.jsonl", 0), std::nullopt);
  // A turn that ran out of time is recorded as aborted: a failure only when asked for.
  write_text(path, good + R"({"type":"message","id":"x","message":{"role":"assistant","content":[],)"
                          R"("stopReason":"aborted","errorMessage":"Request was aborted."}})"
                          "\n");
  EXPECT_EQ(failed_turn_error(path, 0), std::nullopt);
  EXPECT_EQ(failed_turn_error(path, 0, true), "Request was aborted.");
}

}  // namespace
}  // namespace tarnwick::chat
