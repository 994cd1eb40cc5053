/*
 * Checks the attempt list and the failure kinds against transcript lines built like the agent's
 * own records. turn() writes one assistant message line per call.
 */
#include "diagnostics/agent_attempts.h"

#include <gtest/gtest.h>

namespace tarnwick::diagnostics {
namespace {

// An assistant record as OpenClaw 2026.3.13 writes it into a transcript.
std::string turn(const char* provider, const char* model, const char* stop, const char* error = nullptr) {
  Json message{{"role", "assistant"},
               {"content", Json::array()},
               {"provider", provider},
               {"model", model},
               {"stopReason", stop}};
  // Left out when no error is given, so model_attempts would then fall back to its "stopReason:
  // ..." text.
  if (error != nullptr) message["errorMessage"] = error;
  return Json{{"type", "message"}, {"id", "x"}, {"message", message}}.dump() + "\n";
}

TEST(ModelAttempts, EachModelTriedIsOneLineWithItsLastErrorAndReason) {
  // The primary model refused four times, then the fallback with a wrong key:
  // the transcript of a real connection test, less its other records.
  const std::string transcript =
      R"({"type":"session","version":3,"id":"t1"})"
      "\n"
      R"({"type":"message","message":{"role":"user","content":[{"type":"text","text":"回复 OK"}]}})"
      "\n" +
      turn("openai", "m1", "error", "Connection error.") + turn("openai", "m1", "error", "Connection error.") +
      turn("openai", "m1", "error", "Connection error.") + turn("openai", "m1", "error", "Connection error.") +
      R"({"type":"custom","customType":"model-snapshot","data":{"provider":"keyed","modelId":"k1"}})"
      "\nnot json\n" +
      turn("keyed", "k1", "error", "401 Incorrect API key provided") +
      turn("slow", "s1", "aborted", "Request was aborted.") + turn("ok", "o1", "stop");
  // The session, user, custom and "not json" lines add nothing. The four openai/m1 failures merge
  // into tries 4, and slow/s1 is timed_out from "aborted" although its message names no timeout.
  const std::vector<ModelAttempt> want = {
      {"openai/m1", false, "Connection error.", FailureKind::refused, 4},
      {"keyed/k1", false, "401 Incorrect API key provided", FailureKind::unauthorized, 1},
      {"slow/s1", false, "Request was aborted.", FailureKind::timed_out, 1},
      {"ok/o1", true, "", FailureKind::other, 1},
  };
  EXPECT_EQ(model_attempts(transcript), want);
  EXPECT_EQ(to_json(want[0]),
            Json::parse(
                R"({"model":"openai/m1","answered":false,"error":"Connection error.","reason":"refused","tries":4})"));
  // An answered entry reports no reason, though its kind field holds other.
  EXPECT_EQ(to_json(want[3])["reason"], nullptr);
  EXPECT_TRUE(model_attempts("").empty());
}

TEST(ModelAttempts, TheMessageTellsTheReason) {
  // Each text is matched through its lowercase form. "ECONNREFUSED" counts through "refused" and
  // "No API key" through "api key", while "400 model not found" stays other.
  const std::pair<const char*, FailureKind> cases[] = {
      {"Request timed out.", FailureKind::timed_out},
      {"LLM request timed out.", FailureKind::timed_out},
      {"connect ETIMEDOUT 10.0.0.1:443", FailureKind::timed_out},
      {"Connection error.", FailureKind::refused},
      {"connect ECONNREFUSED 127.0.0.1:9", FailureKind::refused},
      {"getaddrinfo ENOTFOUND api.example", FailureKind::refused},
      {"401 Incorrect API key provided", FailureKind::unauthorized},
      {"403 Forbidden", FailureKind::unauthorized},
      {"No API key found for provider \"openai\"", FailureKind::unauthorized},
      {"400 model not found", FailureKind::other},
  };
  // The text is streamed into the failure message so a failing case names itself.
  for (const auto& [text, kind] : cases) EXPECT_EQ(failure_kind(text), kind) << text;
}

}  // namespace
}  // namespace tarnwick::diagnostics
