/*
 * Tests the jobs file module: that every member comes back unchanged, what blank, marked and
 * unusual files parse to, the exact position of each shape fault, the parser's own errors for deep
 * or broken text, both spellings of one-shot times and event texts, and edits in a scratch home.
 * The last test checks the file's mode and that a failed change or an unreadable file leaves the
 * file as it was.
 */
#include "tasks/jobs_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/openclaw_jobs.h"
#include "support/scratch.h"

namespace tarnwick::tasks {
namespace {

TEST(JobsFile, RoundTripsEveryMemberOfEveryJobUnchanged) {
  // OpenClaw's own file comes back byte for byte: member order, members this
  // program never reads (failureAlert, staggerMs, model, lightContext, ...),
  // the unicode of a name.
  const std::string_view with_unicode =
      R"({"version":1,"jobs":[{"id":"x","name":"备份 ✓","custom":{"b":1,"a":[1.5,-2,null]},"schedule":{"kind":"daily","hour":9},"payload":{"kind":"webhook","url":"http://h"}}]})";
  // The values are compared, not the text, because compact input is reflowed when written; the
  // second parse checks that the written text reads back to the same document.
  for (const std::string_view text : {testing::k_openclaw_jobs, with_unicode}) {
    auto file = parse_jobs_file(text);
    ASSERT_TRUE(file.has_value()) << file.error();
    const std::string written = serialize_jobs_file(*file);
    EXPECT_EQ(Json::parse(written), Json::parse(text));
    EXPECT_EQ(parse_jobs_file(written)->doc, file->doc);
  }
  auto own = parse_jobs_file(testing::k_openclaw_jobs);
  // Only the fixture is already in the written layout, so only it is compared as text.
  EXPECT_EQ(serialize_jobs_file(*own), testing::k_openclaw_jobs);  // OpenClaw's own layout, no final line break
}

TEST(JobsFile, ReadsBlankBomAndUnknownKindsAndRefusesBrokenShapes) {
  struct Case {
    std::string text;
    std::optional<std::size_t> jobs;  // nothing: a parse error
  };
  // The shape check ignores schedules and payloads, so the "daily" kind parses, and version 7 is
  // accepted. The trailing `x` is refused by the parser itself.
  const Case cases[] = {
      {"", 0},
      {" \n\t\u3000\u00a0", 0},                                      // Unicode white space
      {"\xEF\xBB\xBF{\"version\":1,\"jobs\":[{\"id\":\"a\"}]}", 1},  // a byte-order mark, as OpenClaw reads it
      {R"({"version":1,"jobs":[{"id":"a","schedule":{"kind":"daily"},"payload":{"kind":"agentTurn","message":"m"}}]})",
       1},
      {R"({"version":7,"jobs":[]})", 0},
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {R"({"version":1})", std::nullopt},
      {R"({"version":-1,"jobs":[]})", std::nullopt},
      {R"({"version":1,"jobs":[{"name":"no id"}]})", std::nullopt},
      {R"({"version":1,"jobs":[{"id":5}]})", std::nullopt},
      {R"({"version":1,"jobs":[1]})", std::nullopt},
      {R"({"version":1,"jobs":[]} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto file = parse_jobs_file(c.text);
    if (!c.jobs) {
      ASSERT_FALSE(file.has_value());
      EXPECT_TRUE(file.error().starts_with("Failed to parse jobs.json: ")) << file.error();
      continue;
    }
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->jobs().size(), *c.jobs);
  }
  // The version is kept as stored, not rewritten to 1.
  EXPECT_EQ(parse_jobs_file(R"({"version":7,"jobs":[]})")->doc["version"], 7);
}

// A file of the wrong shape is refused with where the fault was found: of a
// missing member, the closing brace of the object that lacks it.
TEST(JobsFile, AFileLackingAMemberSaysWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "missing field `version` at line 1 column 2"},
      {"[]", "the top level is not an object at line 1 column 2"},
      {"{\"version\":1}", "missing field `jobs` at line 1 column 13"},
      {"{\"jobs\": [],\n \"version\": -1}", "`version` is not an unsigned integer: -1 at line 2 column 14"},
      {"{\"version\": 1,\n \"jobs\": [\n  {\"id\": \"a\"},\n  {\"name\": \"no id\",\n   \"x\": {\"id\": \"}\"}\n  }\n "
       "]\n}",
       "job 1: missing field `id` at line 6 column 3"},
      {"{\"version\":1,\"jobs\":[{\"id\":5}]}", "job 0: `id` is not a text at line 1 column 28"},
      {"{\"version\":1,\"jobs\":{\"a\":1}}", "`jobs` is not an array at line 1 column 27"},
      {"{\"version\":1,\"jobs\":[],\"jobs\":[1]}", "job 0 is not an object at line 1 column 32"},
      {"\xEF\xBB\xBF{}", "missing field `version` at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto file = parse_jobs_file(c.text);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), std::string("Failed to parse jobs.json: ") + c.error);
  }
}

TEST(JobsFile, RefusesADeepOrMalformedFileInWords) {
  std::string deep = R"({"version":1,"jobs":[{"id":"a","x":)";
  // The document, array and job make three levels, and each `{"a":` adds one. The 254th of them
  // reaches level 257, and its brace sits at 35 + 253 × 5 + 1 = 1301.
  for (int i = 0; i < 60000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(60000, '}') + "}]}";
  struct Case {
    std::string text;
    std::string error;
  };
  // These errors come from the parser and keep its "line L, column C" wording, comma included.
  const Case cases[] = {
      {deep, "Failed to parse jobs.json: parse error at line 1, column 1301: nesting deeper than 256 levels"},
      {"{\"version\":1,\n \"jobs\": [}",
       "Failed to parse jobs.json: parse error at line 2, column 11: unexpected character"},
      {"{\"version\":1,\"jobs\":[{\"id\":\"\xFF\"}]}",
       "Failed to parse jobs.json: not valid UTF-8 at line 1, column 29"},
  };
  for (const auto& c : cases) {
    const auto file = parse_jobs_file(c.text);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST(JobsFile, ReadsBothSpellingsOfOneShotTimesAndEventTexts) {
  struct Case {
    const char* job;
    ScheduleKind schedule;
    PayloadKind payload;
    std::optional<std::string> text;
  };
  // `interval` is recognized only by schedule_kind, and "AgentTurn" does not match the payload
  // kind exactly. A negative everyMs is not unsigned, and a payload without `message` has no text,
  // so its kind is unknown.
  const Case cases[] = {
      {R"({"id":"a","schedule":{"kind":"at","at":"2026-01-01T00:00:00Z"},"payload":{"kind":"systemEvent","text":"t"}})",
       ScheduleKind::at, PayloadKind::system_event, "t"},
      {R"({"id":"a","schedule":{"kind":"at","time":"09:00"},"payload":{"kind":"systemEvent","event":"e"}})",
       ScheduleKind::at, PayloadKind::system_event, "e"},
      {R"({"id":"a","schedule":{"kind":"every","everyMs":5},"payload":{"kind":"agentTurn","message":"m"}})",
       ScheduleKind::every, PayloadKind::agent_turn, "m"},
      {R"({"id":"a","schedule":{"kind":"interval","intervalMs":5},"payload":{"kind":"AgentTurn","message":"m"}})",
       ScheduleKind::interval, PayloadKind::unknown, std::nullopt},
      {R"({"id":"a","schedule":{"kind":"every","everyMs":-5},"payload":{"kind":"agentTurn"}})", ScheduleKind::unknown,
       PayloadKind::unknown, std::nullopt},
      {R"({"id":"a"})", ScheduleKind::unknown, PayloadKind::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const Json job = Json::parse(c.job);
    EXPECT_EQ(schedule_kind(job), c.schedule);
    EXPECT_EQ(payload_kind(job), c.payload);
    EXPECT_EQ(payload_text(job), c.text);
  }
}

TEST(JobsFile, EditsUnderTheLockWithAPrivateNewFileAndLeavesItAloneOnFailure) {
  testing::ScratchHome home;
  // No file yet: the list is empty and nothing is written by a read.
  ASSERT_TRUE(load_jobs_file().has_value());
  EXPECT_FALSE(std::filesystem::exists(jobs_file_path()));

  auto edited = edit_jobs_file([](JobsFile& file) -> std::expected<void, std::string> {
    file.jobs().push_back(Json{{"id", "a"}});
    return {};
  });
  ASSERT_TRUE(edited.has_value()) << edited.error();
  namespace fs = std::filesystem;
  // Masks out everything but the permission bits; an owner-only file is 0600.
  const auto mode = [] { return fs::status(jobs_file_path()).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::read_text(jobs_file_path()),
            "{\n  \"version\": 1,\n  \"jobs\": [\n    {\n      \"id\": \"a\"\n    }\n  ]\n}");

  // A file left readable by others is made private again, as OpenClaw does.
  fs::permissions(jobs_file_path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  // An empty change is still written, so the editor applies the owner-only mode again.
  ASSERT_TRUE(edit_jobs_file([](JobsFile&) -> std::expected<void, std::string> { return {}; }).has_value());
  EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);

  // A failed change and a file that does not parse both leave the file as it is.
  const auto refused = edit_jobs_file([](JobsFile& file) -> std::expected<void, std::string> {
    // The clear happens only in memory: the error stops the write, so the one job stays on disk.
    file.jobs().clear();
    return std::unexpected(std::string("no"));
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no");
  EXPECT_EQ(load_jobs_file()->jobs().size(), 1U);
  testing::write_text(jobs_file_path(), "{\"version\":1,\"jobs\":[");
  // The unreadable file fails at the read, and its text stays byte for byte as written.
  EXPECT_FALSE(edit_jobs_file([](JobsFile&) -> std::expected<void, std::string> { return {}; }).has_value());
  EXPECT_EQ(testing::read_text(jobs_file_path()), "{\"version\":1,\"jobs\":[");
}

}  // namespace
}  // namespace tarnwick::tasks
