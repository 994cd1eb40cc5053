#pragma once
// The diagnostics: a list of readiness checks with OpenClaw's own doctor, the
// system facts, and one timed message through OpenClaw's agent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/json.h"

namespace tarnwick::gateway {

struct DiagnosticResult {
  std::string name;
  bool passed = false;
  std::string message;
  std::optional<std::string> suggestion;
};
Json to_json(const DiagnosticResult& check);
std::vector<DiagnosticResult> run_doctor();

Json get_system_info();

// The made-up recipient of the test message.
constexpr const char* k_test_recipient = "+1555010000";

struct AiTestResult {
  bool success = false;
  std::optional<std::string> response;
  std::optional<std::string> error;
  std::uint64_t latency_ms = 0;
};
Json to_json(const AiTestResult& result);
AiTestResult test_ai_connection();

// The agent's output without Node.js's ExperimentalWarning lines.
std::string clean_agent_output(std::string_view output);
// The verdict on a cleaned answer that the run itself reported as success.
AiTestResult judge_agent_answer(const std::string& cleaned, std::uint64_t latency_ms);

}  // namespace tarnwick::gateway
