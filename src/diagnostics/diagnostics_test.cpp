/*
 * Tests the diagnostics verdicts on fixed outputs and documents. It then runs the two check
 * commands through the app dispatcher, in a scratch home with scripted tools on PATH, and compares
 * their lists.
 */
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <set>

#include "support/invoke.h"
#include "support/scratch.h"
#include "support/standin_tools.h"

namespace tarnwick::diagnostics {
namespace {

TEST(AiAnswer, WarningsAreDroppedAndAnAnswerOfNothingElseIsAFailure) {
  struct Case {
    std::string output;
    bool success;
    std::optional<std::string> response;
  };
  // The first case shows the warning line dropped and the rest kept as the answer. "Terror in the
  // night" fails because any "error", in any case, marks a failure.
  const Case cases[] = {
      {"(node:1) ExperimentalWarning: SQLite\nOK\n", true, "OK"},
      {"(node:1) ExperimentalWarning: SQLite\n", false, std::nullopt},
      {"", false, std::nullopt},
      {"  \n", false, std::nullopt},
      {"HTTP 403 forbidden", false, std::nullopt},
      {"Terror in the night", false, std::nullopt},
      {"好的，OK", true, "好的，OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const auto r = judge_agent_answer(clean_agent_output(c.output), 5);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.response, c.response);
    // error is set exactly when the answer fails, so no case has both an error and a response.
    EXPECT_EQ(r.error.has_value(), !c.success);
  }
}

TEST(AiAnswer, ATurnTheTranscriptRecordsAsFailedFailsWithItsMessage) {
  // OpenClaw prints its message and exits 0; the transcript says "aborted".
  const auto timed_out =
      judge_agent_run("(node:1) ExperimentalWarning: x\nLLM request timed out.\n", "Request was aborted.", 23691);
  EXPECT_FALSE(timed_out.success);
  // The printed line wins over the transcript's "Request was aborted.", with the warning line
  // cleaned out first.
  EXPECT_EQ(timed_out.error, "LLM request timed out.");
  EXPECT_EQ(timed_out.response, std::nullopt);
  EXPECT_EQ(timed_out.latency_ms, 23691u);
  // Nothing printed: the transcript's message, else a word of our own.
  EXPECT_EQ(judge_agent_run("\n", "401 Incorrect API key", 1).error, "401 Incorrect API key");
  EXPECT_EQ(judge_agent_run("", "", 1).error, "AI 请求失败");
  // A turn that did not fail is judged by its answer.
  EXPECT_TRUE(judge_agent_run("OK\n", std::nullopt, 1).success);
}

TEST(Doctor, AReportWithCriticalOrInvalidIsNoPass) {
  // The marks are case-sensitive, so lowercase "critical" passes while "CRITICAL", "invalid" and
  // "Doctor failed" each fail.
  const std::pair<const char*, bool> cases[] = {
      {"State integrity\n- CRITICAL: OAuth dir missing (~/.openclaw/credentials).\nDoctor complete.", false},
      {"Config invalid: gateway.port", false},
      {"Doctor failed: Error: EACCES", false},
      {"Doctor complete.\n", true},
      {"critical thinking is fine\nDoctor complete.", true},
  };
  for (const auto& [output, passes] : cases) EXPECT_EQ(doctor_output_passes(output), passes) << output;
}

TEST(Doctor, TheKeyCheckLooksInTheProvidersAndTheEnvFile) {
  const auto doc = [](const char* text) { return config::Document::parse(text); };
  struct Case {
    const char* document;
    const char* env;
    bool passed;
    const char* named;  // a word the message holds
  };
  // The ollama provider with an empty key is not named, the secret-reference object counts, and an
  // array document yields no providers. The failing cases are checked for the env path "/h/env" in
  // their message.
  const Case cases[] = {
      {R"({"models":{"providers":{"openai":{"apiKey":"sk-1"},"ollama":{"apiKey":""}}}})", "", true, "openai"},
      {R"({"models":{"providers":{"vault":{"apiKey":{"source":"env","id":"X"}}}}})", "", true, "vault"},
      {"{}", "export ANTHROPIC_API_KEY=\"sk-ant\"\n", true, "ANTHROPIC_API_KEY"},
      {"{}", "export ANTHROPIC_API_KEY=\"\"\nexport OTHER=\"1\"\n", false, "/h/env"},
      {R"({"models":{"providers":{"ollama":{"baseUrl":"http://x"}}}})", "", false, "/h/env"},
      {"[]", "", false, "/h/env"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " | " + c.env);
    const auto r = judge_api_keys(doc(c.document), c.env, "/h/env");
    EXPECT_EQ(r.name, "环境变量");
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(to_json(r)["category"], "ai");  // counted by the testing page among the AI checks
    EXPECT_NE(r.message.find(c.named), std::string::npos) << r.message;
    EXPECT_EQ(r.suggestion.has_value(), !c.passed);
    if (!c.passed) {
      EXPECT_EQ(r.suggestion, "请配置 AI API Key");
    }
  }
  // An env key whose quoted value is empty is left out of the message as well as the verdict.
  EXPECT_EQ(judge_api_keys(doc("{}"), "export ANTHROPIC_API_KEY=\"\"", "/h/env").message.find("ANTHROPIC"),
            std::string::npos);
}

// The testing page's command answers the doctor's checks, in its order, each
// with an id of its own and the category the page counts it under.
TEST(SystemDiagnostics, AnswersTheDoctorsChecksEachWithAnIdOfItsOwn) {
  struct Case {
    bool openclaw;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {true, {"openclaw", "node", "config_file", "api_keys", "doctor"}},
      {false, {"openclaw", "node", "config_file", "api_keys"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openclaw ? "with OpenClaw" : "without OpenClaw");
    testing::ScratchHome home;
    testing::StandinTools tools;
    tools.add_node("v24.1.0");
    // Without this line PATH holds no openclaw, so the locator finds nothing and the doctor check
    // is dropped.
    if (c.openclaw) tools.add("openclaw", "echo 'Doctor complete.'");
    ::setenv("PATH", tools.path_value().c_str(), 1);
    // An env file holding OPENAI_API_KEY makes the key check, at index 3, pass in both cases.
    testing::write_text(home.agent_home() / "env", "export OPENAI_API_KEY=\"sk-x\"\n");
    testing::AppDispatcher invoke;
    const auto checks = invoke("run_system_diagnostics");
    ASSERT_TRUE(checks.has_value()) << checks.error();
    const auto doctor = invoke("run_doctor");
    ASSERT_TRUE(doctor.has_value()) << doctor.error();
    ASSERT_EQ(checks->size(), c.ids.size()) << checks->dump(2);
    ASSERT_EQ(doctor->size(), c.ids.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      const Json& check = (*checks)[i];
      EXPECT_EQ(check["id"], c.ids[i]);
      EXPECT_TRUE(seen.insert(check["id"].get<std::string>()).second);
      // Removing id must leave exactly run_doctor's check at the same position, message and
      // category included.
      Json same = check;
      same.erase("id");
      EXPECT_EQ(same, (*doctor)[i]);
    }
    std::vector<std::string> categories;
    for (const auto& check : *checks) categories.push_back(check["category"]);
    std::vector<std::string> want = {"core", "core", "core", "ai", "network"};
    // Shrinking the list to four drops the doctor's "network" category when OpenClaw is absent.
    want.resize(c.ids.size());
    EXPECT_EQ(categories, want);
    EXPECT_EQ((*checks)[0]["passed"], c.openclaw);
    // The Node.js check's message is the version text that the node command prints.
    EXPECT_EQ((*checks)[1]["message"], "v24.1.0");
    EXPECT_EQ((*checks)[3]["passed"], true);
  }
}

}  // namespace
}  // namespace tarnwick::diagnostics
