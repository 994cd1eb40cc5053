#include "config/document.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/gateway_token.h"
#include "config/provider_models.h"
#include "home/paths.h"
#include "platform/file_system.h"
#include "support/scratch.h"

namespace tarnwick::config {
namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

std::string deep(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ConfigDocument, BadFilesFailWithTheReadersTextAndAreNeverOverwritten) {
  struct Case {
    std::string name;
    std::string text;
    std::string error_prefix;  // empty: loads
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}", "解析配置文件失败: parse error at line 1, column 1"},
      {"empty file", "", "解析配置文件失败: parse error at line 1"},
      {"two values", "{} {}", "解析配置文件失败: parse error at line 1, column 4"},
      {"trailing comma", "{\"a\": 1,}", "解析配置文件失败: parse error"},
      {"10,000 deep", deep(10000), "解析配置文件失败: parse error at line 1, column 257: nesting deeper than 256"},
      {"deep inside an object", "{\n \"a\": " + deep(300) + "}", "解析配置文件失败: parse error at line 2, column 262"},
      {"invalid UTF-8", "{\"a\": \"\xC3\x28\"}", "读取配置文件失败: "},
      {"brackets inside strings do not count", "{\"a\": \"" + std::string(1000, '[') + "\"}", ""},
      {"256 deep is allowed", deep(256), ""},
      {"duplicate keys: the later wins", "{\"a\": 1, \"a\": 2}", ""},
  };
  ScratchHome home;
  const auto file = home.agent_home() / "openclaw.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file, c.text);
    auto doc = load_openclaw_config();
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(doc.has_value()) << doc.error();
      continue;
    }
    ASSERT_FALSE(doc.has_value());
    EXPECT_TRUE(doc.error().starts_with(c.error_prefix)) << doc.error();
    auto edit = edit_openclaw_config([](Document& d) { return set_key_path(d, {"a"}, 1); });
    ASSERT_FALSE(edit.has_value());
    EXPECT_EQ(edit.error(), doc.error());
    EXPECT_EQ(read_text(file), c.text);
  }
  write_text(file, "{\"a\": 1, \"a\": 2}");
  EXPECT_EQ(*load_openclaw_config(), Document::parse(R"({"a":2})"));
}

TEST(ConfigDocument, AMissingFileReadsAsAnEmptyObjectAndIsNotCreated) {
  ScratchHome home;
  auto doc = load_openclaw_config();
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(*doc, Document::object());
  EXPECT_FALSE(std::filesystem::exists(home.agent_home()));
}

TEST(ConfigDocument, WritesSortedTwoSpaceJsonWithNumbersAsRead) {
  ScratchHome home;
  const auto file = home.agent_home() / "openclaw.json";
  write_text(file, R"({"z": {"b": [], "a": {}}, "n": [18446744073709551615, -9223372036854775808, 3.0, 0.1,
    18446744073709551616, 2], "s": "回复 \"q\" \\ \u0001", "A": null})");
  ASSERT_TRUE(edit_openclaw_config([](Document&) -> std::expected<void, std::string> { return {}; }));
  EXPECT_EQ(read_text(file), R"({
  "A": null,
  "n": [
    18446744073709551615,
    -9223372036854775808,
    3.0,
    0.1,
    1.8446744073709552e+19,
    2
  ],
  "s": "回复 \"q\" \\ \u0001",
  "z": {
    "a": {},
    "b": []
  }
})");
}

TEST(ConfigDocument, NumbersOutOfRangeAreAParseError) { EXPECT_FALSE(parse_document("[1e400]").has_value()); }

TEST(ConfigDocument, PointerReads) {
  const Document doc = Document::parse(R"({"gateway": "text", "a": {"b/c": {"~d": [10, {"e": 1}]}, "": 5},
                                           "list": [0, 1, 2]})");
  struct Case {
    std::string pointer;
    std::optional<Document> want;
  };
  const Case cases[] = {
      {"", doc},
      {"/a/b~1c/~0d/0", 10},
      {"/a/b~1c/~0d/1/e", 1},
      {"/a/", 5},
      {"/list/2", 2},
      {"/list/3", std::nullopt},
      {"/list/01", std::nullopt},
      {"/list/-", std::nullopt},
      {"/list/1x", std::nullopt},
      {"/gateway/auth/token", std::nullopt},
      {"a", std::nullopt},
      {"/missing", std::nullopt},
      {"/a/b~2c", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    const Document* got = pointer_get(doc, c.pointer);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, *c.want);
    }
  }
}

TEST(ConfigDocument, KeyPathEditsCreateTheWayOrFailWithoutWriting) {
  struct Case {
    std::string before;  // file text
    KeyPath keys;
    std::string after;  // document, or the error text
    bool fails = false;
  };
  const Case cases[] = {
      {"{}", {"gateway", "auth", "token"}, R"({"gateway":{"auth":{"token":"v"}}})"},
      {R"({"gateway":null,"x":1})", {"gateway", "auth", "token"}, R"({"gateway":{"auth":{"token":"v"}},"x":1})"},
      {R"({"gateway":{"auth":null,"port":1}})",
       {"gateway", "auth", "token"},
       R"({"gateway":{"auth":{"token":"v"},"port":1}})"},
      {R"({"gateway":{"auth":{"token":{"old":1}}}})",
       {"gateway", "auth", "token"},
       R"({"gateway":{"auth":{"token":"v"}}})"},
      {"null", {"a"}, R"({"a":"v"})"},
      {R"({"gateway":"text"})", {"gateway", "auth", "token"}, "修改配置失败: gateway 是 string，不是对象", true},
      {R"({"gateway":{"auth":7}})",
       {"gateway", "auth", "token"},
       "修改配置失败: gateway.auth 是 number，不是对象",
       true},
      {R"({"gateway":{"auth":[{}]}})",
       {"gateway", "auth", "token"},
       "修改配置失败: gateway.auth 是 array，不是对象",
       true},
      {R"({"a":true})", {"a", "b"}, "修改配置失败: a 是 boolean，不是对象", true},
      {"[]", {"gateway"}, "修改配置失败: 配置文档的根是 array，不是对象", true},
      {"\"text\"", {"gateway", "mode"}, "修改配置失败: 配置文档的根是 string，不是对象", true},
  };
  ScratchHome home;
  const auto file = home.agent_home() / "openclaw.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    write_text(file, c.before);
    auto r = edit_openclaw_config([&](Document& doc) { return set_key_path(doc, c.keys, "v"); });
    if (c.fails) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.after);
      EXPECT_EQ(read_text(file), c.before);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(Document::parse(read_text(file)), Document::parse(c.after));
    }
  }
}

TEST(ConfigDocument, TheLogCopyMasksEverySecret) {
  const Document doc = Document::parse(R"({
    "models": {"providers": {"p": {"apiKey": "sk-live-1", "baseUrl": "https://user:pw-2@host.example/v1?x=1",
      "headers": {"X-Custom": "hdr-3", "Authorization": "Bearer tok-4"},
      "models": [{"id": "m", "headers": {"X-Other": "hdr-5"}}]}}},
    "gateway": {"auth": {"token": "tok-6", "mode": "token", "password": 77}},
    "env": {"vars": {"ANTHROPIC_AUTH": "env-8"}, "OTHER": "env-9"},
    "channels": {"telegram": {"botToken": "bot-10", "secrets": {"a": "s-11"}}},
    "plain": "ssh://git@example.com/repo", "note": "http://example.com/@path",
    "more": {"credential": "cred-12", "client": {"Authorization": "Basic auth-13"}, "bearer": "br-14",
      "pass": "pa-15", "smtpPassphrase": "pp-16", "dbPwd": "pwd-17",
      "dashboard": "http://localhost:18789?token=q-18&lang=zh#top", "hook": "https://h.example/x?a=1&api_key=q-19"}
  })");
  const std::string dump = masked_dump(doc);
  for (const char* secret :
       {"sk-live-1", "pw-2", "hdr-3",   "tok-4",   "hdr-5", "tok-6", "77",    "env-8",  "env-9", "bot-10", "s-11",
        "user:",     "git@", "cred-12", "auth-13", "br-14", "pa-15", "pp-16", "pwd-17", "q-18",  "q-19"}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret << " in " << dump;
  }
  for (const char* kept : {"https://***@host.example/v1?x=1", "\"mode\": \"token\"", "\"id\": \"m\"",
                           "ssh://***@example.com/repo", "http://example.com/@path",
                           "http://localhost:18789?token=***&lang=zh#top", "https://h.example/x?a=1&api_key=***"}) {
    EXPECT_NE(dump.find(kept), std::string::npos) << kept << " not in " << dump;
  }
}

TEST(ConfigDocument, OverlappingEditsAllSurvive) {
  ScratchHome home;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] {
      for (int j = 0; j < 5; ++j) {
        auto r = add_available_model("p/m" + std::to_string(i) + "-" + std::to_string(j));
        ASSERT_TRUE(r.has_value()) << r.error();
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto doc = load_openclaw_config();
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const auto* registry = pointer_get(*doc, "/agents/defaults/models");
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->size(), 40u) << registry->dump();
}

TEST(ConfigDocument, CallsAtOnceCreateOneGatewayToken) {
  ScratchHome home;
  std::vector<std::string> tokens(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    threads.emplace_back([&tokens, i] {
      auto t = get_or_create_gateway_token();
      ASSERT_TRUE(t.has_value()) << t.error();
      tokens[i] = *t;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& t : tokens) EXPECT_EQ(t, tokens.front());
  EXPECT_EQ(home::configured_gateway_token(), tokens.front());
}

TEST(ConfigDocumentDeathTest, AWriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  ScratchHome home;
  const auto file = home.agent_home() / "openclaw.json";
  const std::string old_text = "{\n  \"keep\": \"me\"\n}";
  write_text(file, old_text);
  EXPECT_EXIT(
      {
        Document doc = *load_openclaw_config();
        doc["big"] = std::string(1 << 20, 'x');
        platform::ReplaceOptions die;
        die.new_file_mode = 0600;
        die.before_rename = [] { std::raise(SIGKILL); };
        const std::string path = home::config_file_path();
        static_cast<void>(platform::real_file_system().write_file_with_parents(path, *serialize_document(doc), die));
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(read_text(file), old_text);
  auto doc = load_openclaw_config();
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // The stray temporary file of the dead writer does not disturb the next save.
  ASSERT_TRUE(set_primary_model("p/m").has_value());
  EXPECT_EQ(primary_model(*load_openclaw_config()), "p/m");
}

}  // namespace
}  // namespace tarnwick::config
