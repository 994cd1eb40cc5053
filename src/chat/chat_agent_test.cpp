/*
 * Checks the command-line arguments built from a decoded chat request, and which line of a failed
 * run's error output is reported. Each case in the first test goes through
 * `ChatRequest::decode_record` before `agent_arguments`, so object and array forms are both
 * covered. The second test feeds `run_error_text` coloured multi-line output, plain lines and an
 * empty string.
 */
#include "chat/chat_agent.h"

#include <gtest/gtest.h>

namespace tarnwick::chat {
namespace {

using Args = std::vector<std::string>;

// The expected lists show the rules: `local` absent or null gives `--local`, and only false drops
// it. An agent id containing "/" is dropped, while an empty one is passed on as `--agent=`. Every
// value is joined to its option with "=".
TEST(ChatAgent, ArgumentsFollowTheRequest) {
  struct Case {
    std::string name;
    Json req;
    Args want;
  };
  // In the array case the fifth value is false, so no `--local` appears; the two nulls leave out
  // the agent and thinking options.
  const Case cases[] = {
      {"local by default", {{"message", "hi"}}, {"agent", "--local", "--message=hi"}},
      {"local null", {{"message", "hi"}, {"local", nullptr}}, {"agent", "--local", "--message=hi"}},
      {"not local", {{"message", "hi"}, {"local", false}}, {"agent", "--message=hi"}},
      {"session and agent",
       {{"message", "m"}, {"session_id", "chat_1"}, {"agent_id", "main"}, {"thinking", "low"}},
       {"agent", "--local", "--message=m", "--session-id=chat_1", "--agent=main", "--thinking=low"}},
      {"a model id names no agent",
       {{"message", "m"}, {"agent_id", "openai/gpt-4o"}},
       {"agent", "--local", "--message=m"}},
      {"an empty agent id is given",
       {{"message", "m"}, {"agent_id", ""}},
       {"agent", "--local", "--message=m", "--agent="}},
      {"array form", Json::array({"m", "s", nullptr, nullptr, false}), {"agent", "--message=m", "--session-id=s"}},
      // Values that look like options stay inside their own argument.
      {"option-like values",
       {{"message", "--version"}, {"session_id", "-V"}, {"agent_id", "--dev"}, {"thinking", "--profile"}},
       {"agent", "--local", "--message=--version", "--session-id=-V", "--agent=--dev", "--thinking=--profile"}},
  };
  // SCOPED_TRACE tags each failure with its case name, since all cases share one loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = ChatRequest::decode_record(c.req);
    // ASSERT stops the case before dereferencing a request that failed to decode, and prints the
    // decoder's text.
    ASSERT_TRUE(req.has_value()) << req.error();
    EXPECT_EQ(agent_arguments(*req), c.want);
  }
}

// Only the line that names the error is kept, stripped of the other diagnostic lines and their
// colour codes.
TEST(ChatAgent, RunErrorTextIsTheLineThatNamesTheError) {
  // As OpenClaw 2026.3.13 prints a run without a key for its provider.
  const std::string err =
      "\x1b[31m[diagnostic]\x1b[39m \x1b[31mlane task error: lane=main error=\"Error: No API key found\"\x1b[39m\n"
      "\x1b[34m[model-fallback/decision]\x1b[39m model fallback decision: decision=candidate_failed\n"
      "FailoverError: No API key found for provider \"anthropic\". Auth store: /x\n";
  EXPECT_EQ(run_error_text(err), "FailoverError: No API key found for provider \"anthropic\". Auth store: /x");
  // With no line naming an error, the last non-empty line is expected; the trailing blank lines
  // are skipped.
  EXPECT_EQ(run_error_text("something odd\nlast words\n\n"), "last words");
  EXPECT_EQ(run_error_text(""), "");
}

}  // namespace
}  // namespace tarnwick::chat
