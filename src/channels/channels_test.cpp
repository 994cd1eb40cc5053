/*
 * Table-driven checks of the channel functions. They cover reading records from a document and an
 * env lookup, saving with its document and env results, refused saves that leave the document
 * unchanged, record decoding errors, clearing with its log lines, dropping env lines, and env key
 * naming. Each loop runs its cases under SCOPED_TRACE so a failure names the case. The helpers
 * env_of and record stand in for the env file and pick one record out of the nine.
 */
#include "channels/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/log_capture.h"

namespace tarnwick::channels {
namespace {

using config::Document;

// std::less<> lets find take the string_view key without building a string. The map is moved into
// the lambda, so the lookup owns its values after the case array is gone.
EnvLookup env_of(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view key) -> std::optional<std::string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Throws instead of returning something, so an id missing from the records ends the case as a
// failure rather than reading a bogus record.
const ChannelConfig& record(const std::vector<ChannelConfig>& all, std::string_view id) {
  for (const auto& r : all) {
    if (r.id == id) return r;
  }
  throw std::runtime_error("no record");
}

// Each case checks one chosen record's enabled flag and config, and every case also checks that
// all nine ids and types come out in table order.
TEST(ChannelRecords, ReadDocumentAndEnvIntoNineRecords) {
  struct Case {
    const char* name;
    const char* doc;
    std::map<std::string, std::string, std::less<>> env;
    const char* id;
    bool enabled;
    const char* config;
  };
  // The cases walk the enabled rule: nothing stored is off, an env target alone is off, a stored
  // boolean wins, settings without a flag are on, and a non-boolean flag counts as absent. They
  // also cover env overriding stored values, fields from another row being ignored, and non-object
  // containers.
  const Case cases[] = {
      {"nothing stored", "{}", {}, "telegram", false, "{}"},
      {"env target alone is not a configured channel",
       "{}",
       {{"OPENCLAW_TELEGRAM_USERID", "7"}},
       "telegram",
       false,
       R"({"userId":"7"})"},
      {"stored off with settings stays off",
       R"({"channels":{"whatsapp":{"enabled":false,"dmPolicy":"pairing"}}})",
       {},
       "whatsapp",
       false,
       R"({"dmPolicy":"pairing"})"},
      {"stored on", R"({"channels":{"slack":{"enabled":true}}})", {}, "slack", true, "{}"},
      {"settings without a flag are on",
       R"({"channels":{"discord":{"token":"t"}}})",
       {},
       "discord",
       true,
       R"({"token":"t"})"},
      {"a flag that is no boolean is no flag",
       R"({"channels":{"discord":{"enabled":"yes"}}})",
       {},
       "discord",
       false,
       "{}"},
      {"env target replaces the stored one",
       R"({"channels":{"telegram":{"enabled":true,"userId":"1"}}})",
       {{"OPENCLAW_TELEGRAM_USERID", "2"}},
       "telegram",
       true,
       R"({"userId":"2"})"},
      {"only the row's own test fields are read", "{}", {{"OPENCLAW_SLACK_TESTCHATID", "c"}}, "slack", false, "{}"},
      {"wecom target", "{}", {{"OPENCLAW_WECOM_TESTCHATID", "w"}}, "wecom", false, R"({"testChatId":"w"})"},
      {"channels that is no object", R"({"channels":"x"})", {}, "feishu", false, "{}"},
      {"root that is no object", "[1]", {}, "imessage", false, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto all = channel_records(Document::parse(c.doc), env_of(c.env));
    // Nine records come back whatever the document shape, even when the root is an array.
    ASSERT_EQ(all.size(), 9u);
    const char* order[] = {"telegram", "discord", "slack",    "feishu", "whatsapp",
                           "imessage", "wechat",  "dingtalk", "wecom"};
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(all[i].id, order[i]);
      EXPECT_EQ(all[i].channel_type, order[i]);
    }
    const auto& r = record(all, c.id);
    EXPECT_EQ(r.enabled, c.enabled);
    EXPECT_EQ(r.config, Document::parse(c.config));
  }
}

TEST(ChannelSave, WritesChannelPluginSwitchAndTargets) {
  struct Case {
    const char* name;
    const char* doc;
    const char* record;
    const char* want_doc;
    std::vector<EnvWrite> want_env;
  };
  // In the first case, userId moves to the env and botToken stays in the document. Saving into
  // "{}" also seeds plugins with an empty allow list, which stays empty.
  const Case cases[] = {
      {"fresh document: no allowlist is made",
       "{}",
       R"({"id":"telegram","channel_type":"telegram","enabled":true,"config":{"botToken":"b","userId":"42"}})",
       R"({"channels":{"telegram":{"enabled":true,"botToken":"b"}},"plugins":{"allow":[],"entries":{"telegram":{"enabled":true}}}})",
       {{"OPENCLAW_TELEGRAM_USERID", "42"}}},
      {"an existing allowlist gains the id once",
       R"({"plugins":{"allow":["slack","telegram"]}})",
       R"({"id":"telegram","channel_type":"telegram","enabled":false,"config":{}})",
       R"({"channels":{"telegram":{"enabled":false}},"plugins":{"allow":["slack","telegram"],"entries":{"telegram":{"enabled":false}}}})",
       {}},
      {"an allowlist that names others gains the id",
       R"({"plugins":{"allow":["slack"],"entries":{}}})",
       R"({"id":"discord","channel_type":"discord","enabled":true,"config":{"token":"t"}})",
       R"({"channels":{"discord":{"enabled":true,"token":"t"}},"plugins":{"allow":["slack","discord"],"entries":{"discord":{"enabled":true}}}})",
       {}},
      {"the plugin's own settings stay",
       R"({"plugins":{"entries":{"feishu":{"enabled":false,"config":{"k":1}}}}})",
       R"({"id":"feishu","channel_type":"feishu","enabled":true,"config":{"appId":"a","testChatId":"oc_1"}})",
       R"({"channels":{"feishu":{"enabled":true,"appId":"a"}},"plugins":{"entries":{"feishu":{"enabled":true,"config":{"k":1}}}}})",
       {{"OPENCLAW_FEISHU_TESTCHATID", "oc_1"}}},
      {"a test field that is no text is dropped; any test field name moves, on any channel",
       "{}",
       R"({"id":"slack","channel_type":"slack","enabled":true,"config":{"userId":42,"testChatId":"c"}})",
       R"({"channels":{"slack":{"enabled":true}},"plugins":{"allow":[],"entries":{"slack":{"enabled":true}}}})",
       {{"OPENCLAW_SLACK_TESTCHATID", "c"}}},
      {"an enabled member in config replaces the flag; keys from id",
       "{}",
       R"({"id":"imessage","channel_type":"y","enabled":false,"config":{"enabled":true}})",
       R"({"channels":{"imessage":{"enabled":true}},"plugins":{"allow":[],"entries":{"imessage":{"enabled":false}}}})",
       {}},
      {"the channel is replaced whole",
       R"({"channels":{"whatsapp":{"enabled":true,"old":1}}})",
       R"({"id":"whatsapp","channel_type":"whatsapp","enabled":true,"config":{"textChunkLimit":5000}})",
       R"({"channels":{"whatsapp":{"enabled":true,"textChunkLimit":5000}},"plugins":{"allow":[],"entries":{"whatsapp":{"enabled":true}}}})",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Document::parse(c.doc);
    auto rec = ChannelConfig::decode_record(Json::parse(c.record));
    ASSERT_TRUE(rec) << rec.error();
    // The plugin id passed is the record's id, so the entries key in each expected document equals
    // the channel id.
    auto env = apply_save_channel(doc, *rec, rec->id);
    ASSERT_TRUE(env) << env.error();
    EXPECT_EQ(doc, Document::parse(c.want_doc)) << doc.dump();
    EXPECT_EQ(*env, c.want_env);
  }
}

// These cases cover both kinds of refusal: value checks that fail before the copy (line breaks),
// and path failures inside the copy (channels text, plugins text, entries list). Comparing with
// `before` shows neither kind changes the document.
TEST(ChannelSave, RefusesWithoutChangingTheDocument) {
  struct Case {
    const char* name;
    const char* doc;
    const char* config;
  };
  const Case cases[] = {
      {"target with a line break", "{}", R"({"userId":"1\nexport EVIL=1"})"},
      {"target with a carriage return", "{}", R"({"testChatId":"1\r"})"},
      {"channels that is text", R"({"channels":"x"})", "{}"},
      {"plugins that is text", R"({"plugins":"x"})", "{}"},
      {"entries that is a list", R"({"plugins":{"entries":[]}})", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Document::parse(c.doc);
    const Document before = doc;
    // Aggregate initialization follows member order: id, channel_type, enabled, config.
    ChannelConfig rec{"telegram", "telegram", true, Document::parse(c.config)};
    EXPECT_FALSE(apply_save_channel(doc, rec, "telegram"));
    EXPECT_EQ(doc, before);
  }
}

TEST(ChannelRecord, DecodingNamesWhatIsWrong) {
  struct Case {
    const char* json;
    const char* error;  // empty: decodes
  };
  // Only a substring of each error is checked. The first case shows an extra member does not stop
  // decoding, and the last shows a non-object names the expected struct.
  const Case cases[] = {
      {R"({"id":"a","channel_type":"a","enabled":true,"config":{}, "extra":1})", ""},
      {R"({"channel_type":"a","enabled":true,"config":{}})", "missing field `id`"},
      {R"({"id":"a","channel_type":"a","enabled":"yes","config":{}})", "invalid type"},
      {R"({"id":"a","channel_type":"a","enabled":true,"config":[]})", "invalid type"},
      {R"("telegram")", "struct ChannelConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = ChannelConfig::decode_record(Json::parse(c.json));
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

TEST(ChannelClear, RemovesChannelAllowEntriesAndEnvLines) {
  // Telegram appears twice in allow next to the number 3, so the clear must remove both copies
  // while keeping the non-string member and the other channel's entries.
  Document doc = Document::parse(
      R"({"channels":{"telegram":{"enabled":true},"slack":{}},"plugins":{"allow":["telegram","slack","telegram",3],"entries":{"telegram":{"enabled":true},"x":{}}}})");
  ASSERT_TRUE(apply_clear_channel(doc, "telegram"));
  EXPECT_EQ(doc, Document::parse(R"({"channels":{"slack":{}},"plugins":{"allow":["slack",3],"entries":{"x":{}}}})"));
  // A string allow member and missing channels and entries members are all left as they are, and
  // clearing an id stored nowhere still succeeds.
  Document untouched = Document::parse(R"({"plugins":{"allow":"all"}})");
  ASSERT_TRUE(apply_clear_channel(untouched, "nowhere"));
  EXPECT_EQ(untouched, Document::parse(R"({"plugins":{"allow":"all"}})"));

  struct Case {
    const char* text;
    const char* key;
    const char* want;
  };
  // The cases are: CRLF input, where the matched line goes and the other comes back without its CR
  // or final newline; a leading-space line that is kept; a longer key sharing the prefix that is
  // kept; and empty text.
  const Case cases[] = {
      {"export OPENCLAW_TELEGRAM_USERID=\"1\"\r\nexport OTHER=\"2\"\r\n", "OPENCLAW_TELEGRAM_USERID",
       "export OTHER=\"2\""},
      {"  export OPENCLAW_TELEGRAM_USERID=\"1\"\n", "OPENCLAW_TELEGRAM_USERID",
       "  export OPENCLAW_TELEGRAM_USERID=\"1\""},
      {"export OPENCLAW_TELEGRAM_USERIDX=\"1\"\n", "OPENCLAW_TELEGRAM_USERID",
       "export OPENCLAW_TELEGRAM_USERIDX=\"1\""},
      {"", "K", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(drop_env_key_lines(c.text, c.key), c.want);
  }
  const auto keys = clear_env_keys("wecom");
  EXPECT_EQ(keys[0], "OPENCLAW_WECOM_USERID");
  EXPECT_EQ(keys[1], "OPENCLAW_WECOM_TESTCHATID");
  EXPECT_EQ(keys[2], "OPENCLAW_WECOM_TESTCHANNELID");
  EXPECT_EQ(channel_env_key("discord", "testChannelId"), "OPENCLAW_DISCORD_TESTCHANNELID");
}

// A clear tells each container it looked in, one line each, whether or not the
// id was there; a container that is missing or of another type is not named.
TEST(ChannelClear, LogsEachContainerItLookedIn) {
  // Each expected line is built once, and the loop below checks all three for every case, so both
  // a line that should appear and one that should not are tested.
  const std::string channels = "[清空渠道配置] 已从 channels 中删除: telegram";
  const std::string allow = "[清空渠道配置] 已从 plugins.allow 中删除: telegram";
  const std::string entries = "[清空渠道配置] 已从 plugins.entries 中删除: telegram";
  struct Case {
    const char* doc;
    std::vector<std::string> lines;
  };
  // Empty containers still log all three lines. A channels array and a string allow member are
  // skipped without a line, and "{}" logs nothing.
  const Case cases[] = {
      {R"({"channels":{"telegram":{}},"plugins":{"allow":["telegram"],"entries":{"telegram":{}}}})",
       {channels, allow, entries}},
      {R"({"channels":{},"plugins":{"allow":[],"entries":{}}})", {channels, allow, entries}},
      {R"({"channels":{"telegram":{}}})", {channels}},
      {R"({"channels":[],"plugins":{"allow":"all","entries":{}}})", {entries}},
      {R"({})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    Document doc = Document::parse(c.doc);
    testing::LogCapture log;
    ASSERT_TRUE(apply_clear_channel(doc, "telegram"));
    for (const auto& line : {channels, allow, entries}) {
      const bool wanted = std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
      EXPECT_EQ(log.has_line(line), wanted) << line << "\n" << log.text();
    }
  }
}

}  // namespace
}  // namespace tarnwick::channels
