#include "tasks/run_logs.h"

#include <gtest/gtest.h>

#include "support/openclaw_jobs.h"
#include "support/scratch.h"

namespace tarnwick::tasks {
namespace {

std::vector<std::string> ids_of(const std::vector<Json>& runs) {
  std::vector<std::string> ids;
  for (const auto& r : runs) ids.push_back(r.is_object() ? r["id"].get<std::string>() : r.dump());
  return ids;
}

TEST(RunLogs, AddsThePagesMembersToRealLinesAndKeepsTheirOwn) {
  const Json ok = execution_from_line(Json::parse(testing::k_openclaw_run_ok));
  EXPECT_EQ(ok["id"], "a7842c24-2349-4e31-99a5-c8f2a579ed75-1797380401170");
  EXPECT_EQ(ok["taskId"], "a7842c24-2349-4e31-99a5-c8f2a579ed75");
  EXPECT_EQ(ok["startTime"], "2026-12-16T00:20:00.030+00:00");
  EXPECT_EQ(ok["endTime"], "2026-12-16T00:20:01.170+00:00");
  EXPECT_EQ(ok["output"], "tick");
  EXPECT_EQ(ok["status"], "ok");
  EXPECT_EQ(ok["durationMs"], 1121);

  struct Case {
    const char* line;
    const char* key;
    Json want;
  };
  const Case cases[] = {
      {R"({"jobId":"daily","ts":1000})", "id", "daily-1000"},
      {R"({"jobId":"daily","ts":1000})", "endTime", "1970-01-01T00:00:01+00:00"},
      {R"({"jobId":"daily","ts":1000,"id":"own"})", "id", "own"},
      {R"({})", "id", "unknown-0"},
      {R"({"jobId":7})", "taskId", 7},
      {R"({"summary":{"lines":2}})", "output", R"({"lines":2})"},  // any summary is shown as text
      {R"({"summary":3})", "output", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(execution_from_line(Json::parse(c.line))[c.key], c.want);
  }
  const Json bare = execution_from_line(Json::parse("{}"));
  for (const char* absent : {"taskId", "startTime", "endTime", "output"})
    EXPECT_FALSE(bare.contains(absent)) << absent << bare.dump();
  EXPECT_EQ(execution_from_line(Json::parse("[1,2]")), Json::parse("[1,2]"));

  // Members, the added ones and those of nested objects too, in ascending byte
  // order of their keys: capitals before small letters, UTF-8 after ASCII.
  EXPECT_EQ(execution_from_line(
                Json::parse(R"({"ts":1000,"é":1,"jobId":"daily","usage":{"b":1,"a":[{"y":0,"x":0}]},"Zeta":0})"))
                .dump(),
            R"({"Zeta":0,"endTime":"1970-01-01T00:00:01+00:00","id":"daily-1000","jobId":"daily","taskId":"daily",)"
            R"("ts":1000,"usage":{"a":[{"x":0,"y":0}],"b":1},"é":1})");
}

TEST(RunLogs, DecodesTheQueryWithItsFallbacks) {
  struct Case {
    const char* query;
    std::optional<std::string> task;
    std::size_t limit;
  };
  const Case cases[] = {
      {R"({"limit":24})", std::nullopt, 24},
      {R"({"limit":0})", std::nullopt, 0},
      {R"({"limit":-1})", std::nullopt, 50},
      {R"({"limit":2.5})", std::nullopt, 50},
      {R"({"limit":"3"})", std::nullopt, 50},
      {"null", std::nullopt, 50},
      {R"("x")", std::nullopt, 50},
      {R"({"taskId":"a","limit":1})", "a", 1},
      {R"({"taskId":5})", std::nullopt, 50},
      {R"({"limit":1000})", std::nullopt, 1000},
      {R"({"limit":1001})", std::nullopt, k_max_run_limit},  // a huge limit cannot make a call read a whole long log
      {R"({"limit":18446744073709551615})", std::nullopt, k_max_run_limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const RunQuery q = decode_run_query(Json::parse(c.query));
    EXPECT_EQ(q.task_id, c.task);
    EXPECT_EQ(q.limit, c.limit);
  }
}

class RunLogFolder : public ::testing::Test {
 protected:
  std::string dir() const { return (home.agent_home() / "cron/runs").string(); }
  void log(const std::string& name, const std::string& text) { testing::write_text(dir() + "/" + name, text); }
  testing::ScratchHome home;
};

TEST_F(RunLogFolder, AnswersTheNewestAcrossLogsInAStableOrder) {
  EXPECT_TRUE(recent_executions(dir(), {}).empty());  // no folder
  EXPECT_TRUE(recent_executions(dir(), {"a", 5}).empty());
  // A line nested 60,000 levels deep is skipped like any line that is not JSON.
  std::string deep;
  for (int i = 0; i < 60000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(60000, '}');
  log("a.jsonl", "{\"jobId\":\"a\",\"ts\":1}\nnot json\n\n{\"jobId\":\"a\",\"ts\":5}\r\n" + deep +
                     "\n42\n{\"jobId\":\"a\",\"ts\":9}");
  log("b.jsonl",
      "{\"jobId\":\"b\",\"ts\":5}\n{\"jobId\":\"b\",\"ts\":7}\n{\"jobId\":\"b\",\"ts\":9}\n{\"jobId\":\"b\",\"ts\":");
  log("c.json", "{\"jobId\":\"c\",\"ts\":100}\n");
  log("RUNS.JSONL", "{\"jobId\":\"d\",\"ts\":100}\n");

  // Equal ts: logs by name, then line order; values without ts last.
  EXPECT_EQ(ids_of(recent_executions(dir(), {})),
            (std::vector<std::string>{"a-9", "b-9", "b-7", "a-5", "b-5", "a-1", "42"}));
  EXPECT_EQ(ids_of(recent_executions(dir(), {std::nullopt, 3})), (std::vector<std::string>{"a-9", "b-9", "b-7"}));
  EXPECT_TRUE(recent_executions(dir(), {std::nullopt, 0}).empty());
  // The half-written line at b's end does not count against the limit; a bare
  // number is a run too.
  EXPECT_EQ(ids_of(recent_executions(dir(), {"b", 2})), (std::vector<std::string>{"b-9", "b-7"}));
  // a's lines are out of time order (the bare number has no time): it is read whole.
  EXPECT_EQ(ids_of(recent_executions(dir(), {"a", 3})), (std::vector<std::string>{"a-9", "a-5", "a-1"}));
  for (const char* bad : {"../a", "a/b", "c:d", "x\\y", "..", "nobody"}) {
    EXPECT_TRUE(recent_executions(dir(), {bad, 5}).empty()) << bad;
  }
}

// A log whose lines are out of time order still gives its newest runs; one in
// order is read from its end.
TEST_F(RunLogFolder, TheNewestComeFirstAlsoFromALogOutOfTimeOrder) {
  const auto line = [](const char* job, int ts) {
    return "{\"jobId\":\"" + std::string(job) + "\",\"ts\":" + std::to_string(ts) + "}\n";
  };
  log("a.jsonl", line("a", 5000) + line("a", 1000) + line("a", 2000));
  log("b.jsonl", line("b", 4000));
  EXPECT_EQ(ids_of(recent_executions(dir(), {std::nullopt, 2})), (std::vector<std::string>{"a-5000", "b-4000"}));
  EXPECT_EQ(ids_of(recent_executions(dir(), {"a", 1})), (std::vector<std::string>{"a-5000"}));

  // A long log in order but for its first line, and one whose end holds runs
  // of equal time: of equal times the earlier line comes first.
  std::string text = line("c", 90000);
  for (int i = 0; i < 500; ++i) text += line("c", 1000 + i);
  log("c.jsonl", text);
  EXPECT_EQ(ids_of(recent_executions(dir(), {"c", 2})), (std::vector<std::string>{"c-90000", "c-1499"}));
  text.clear();
  for (int i = 0; i < 300; ++i) text += "{\"jobId\":\"d\",\"ts\":7,\"n\":" + std::to_string(i) + "}\n";
  log("d.jsonl", text);
  const auto tied = recent_executions(dir(), {"d", 2});
  ASSERT_EQ(tied.size(), 2U);
  EXPECT_EQ(tied[0]["n"], 0);
  EXPECT_EQ(tied[1]["n"], 1);
}

// The lines' times are read with a fast parser and only the runs answered
// are parsed as values: a line is a run exactly when the value's parser
// takes it, where the two differ too.
TEST_F(RunLogFolder, ALineIsARunExactlyWhenItParsesAsAValue) {
  log("a.jsonl", std::string(R"({"jobId":"a","ts":3,"n":123456789012345678901234567890})") + "\n" +  // beyond 64 bits
                     R"({"jobId":"a","ts":8,"s":"\udc00"})" + "\n" +  // a lone low surrogate
                     R"({"jobId":"a","ts":1,"ts":6})" + "\n" +        // the last of a member given twice
                     R"({"jobId":"a","ts":-2})" + "\n" + R"({"jobId":"a","ts":4.5})" + "\n");
  EXPECT_EQ(ids_of(recent_executions(dir(), {})), (std::vector<std::string>{"a-6", "a-3", "a-0", "a-0"}));
  // Of each log its last runs that parse: the 64-bit line is among the last 4.
  EXPECT_EQ(ids_of(recent_executions(dir(), {std::nullopt, 4})),
            (std::vector<std::string>{"a-6", "a-3", "a-0", "a-0"}));
}

TEST_F(RunLogFolder, CountsFinishedRunsByStatus) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += std::string(i % 3 == 0 ? testing::k_openclaw_run_error : testing::k_openclaw_run_ok) + "\n";
  }
  text += R"({"action":"started","status":"ok"})"
          "\n";  // not a finished run
  // Lines read as JSON, as the history reads them: blanks after the colons,
  // another member order and a line that is not JSON.
  text += R"({ "status" : "error", "action" : "finished", "jobId": "j" })"
          "\n";
  text += R"({"action": "finished", "status": "ok"})"
          "\r\n";
  text += "not json\n";
  text += R"({"action":"finished","status":"skipped","summary":"\"status\":\"ok\""})";  // no final line break
  log("j.jsonl", text);
  const RunCounts c = count_runs(dir() + "/j.jsonl");
  EXPECT_EQ(c.total, 3003U);
  EXPECT_EQ(c.ok, 2001U);
  EXPECT_EQ(c.error, 1001U);
  EXPECT_EQ(c.skipped, 1U);
  EXPECT_EQ(count_runs(dir() + "/missing.jsonl").total, 0U);
}

// The counts are kept per log and read again once the log changed: a run
// appended, a log cut down by OpenClaw's pruning, a log removed.
TEST_F(RunLogFolder, KeptCountsFollowEachChangeOfALog) {
  forget_run_counts();
  const std::string ok = std::string(testing::k_openclaw_run_ok) + "\n";
  const std::string error = std::string(testing::k_openclaw_run_error) + "\n";
  log("j.jsonl", ok + ok + error);
  log("k.jsonl", ok);
  EXPECT_EQ(count_all_runs(dir()).total, 4U);
  EXPECT_EQ(count_runs(dir() + "/j.jsonl").error, 1U);
  log("j.jsonl", ok + ok + error + error);  // appended
  EXPECT_EQ(count_runs(dir() + "/j.jsonl").error, 2U);
  log("j.jsonl", error);  // pruned to its last line
  const RunCounts pruned = count_runs(dir() + "/j.jsonl");
  EXPECT_EQ(pruned.total, 1U);
  EXPECT_EQ(pruned.ok, 0U);
  std::filesystem::remove(dir() + "/k.jsonl");
  EXPECT_EQ(count_all_runs(dir()).total, 1U);
  EXPECT_EQ(count_runs(dir() + "/k.jsonl").total, 0U);
  // Rewritten in place at the same size, its modification time put back.
  const std::string passed = R"({"action":"finished","status":"ok"}   )"
                             "\n";
  const std::string failed = R"({"action":"finished","status":"error"})"
                             "\n";
  ASSERT_EQ(passed.size(), failed.size());
  log("j.jsonl", passed + passed);
  EXPECT_EQ(count_runs(dir() + "/j.jsonl").ok, 2U);
  const auto then = std::filesystem::last_write_time(dir() + "/j.jsonl");
  log("j.jsonl", passed + failed);
  std::filesystem::last_write_time(dir() + "/j.jsonl", then);
  const RunCounts rewritten = count_runs(dir() + "/j.jsonl");
  EXPECT_EQ(rewritten.ok, 1U);
  EXPECT_EQ(rewritten.error, 1U);
}

}  // namespace
}  // namespace tarnwick::tasks
