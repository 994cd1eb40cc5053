#pragma once
// The diagnostics: a list of readiness checks with OpenClaw's own doctor, the
// system facts, and one timed message through OpenClaw's agent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/document.h"
#include "diagnostics/agent_attempts.h"
#include "diagnostics/doctor_report.h"
#include "util/awaitable.h"
#include "util/json.h"

namespace tarnwick::diagnostics {

struct DiagnosticResult {
  std::string name;
  bool passed = false;
  std::string message;
  std::optional<std::string> suggestion;
  // What the check covers, as the testing page counts it: "core" (the runtime,
  // the tool and its files), "network" (the gateway and its channels, which
  // OpenClaw's doctor reports on) or "ai" (the providers' keys).
  std::string category;
  // OpenClaw doctor's own check: its report read into findings.
  std::optional<DoctorReport> report;
};
Json to_json(const DiagnosticResult& check);
std::vector<DiagnosticResult> run_doctor();
// The same, awaited (as are the two below): no worker is held while a child runs.
boost::asio::awaitable<std::vector<DiagnosticResult>> run_doctor_awaited();

// One check of the testing page's system diagnostics: a check of `run_doctor`
// with an id that is unique in its list, fixed per check ("openclaw", "node",
// "config_file", "api_keys", "doctor").
struct SystemCheck {
  std::string id;
  DiagnosticResult check;
};
Json to_json(const SystemCheck& check);
boost::asio::awaitable<std::vector<SystemCheck>> run_system_diagnostics_awaited();

// Whether the text of `openclaw doctor` reports no problem: it exits 0 after
// reporting them, marked "CRITICAL" (or "invalid", or its own failure line).
bool doctor_output_passes(std::string_view output);
// The key check ("环境变量"): passed when a provider of the document holds an
// `apiKey` or the env file sets a *_API_KEY, the two places OpenClaw looks.
DiagnosticResult judge_api_keys(const config::Document& document, std::string_view env_text,
                                const std::string& env_path);
DiagnosticResult api_key_check();

// The answer of `get_system_info`.
struct SystemInfo {
  std::string os;
  std::string os_version = "unknown";
  std::string arch;
  bool openclaw_installed = false;
  std::optional<std::string> openclaw_version;  // as the tool printed it
  std::optional<std::string> openclaw_path;     // what the locator found
  std::optional<std::string> node_version;
  std::string config_dir;
};
// Members in the order above.
void to_json(Json& out, const SystemInfo& info);
SystemInfo get_system_info();
boost::asio::awaitable<SystemInfo> get_system_info_awaited();

struct AiTestResult {
  bool success = false;
  std::optional<std::string> response;
  std::optional<std::string> error;
  std::uint64_t latency_ms = 0;
  // The models the agent went through, from the test session's transcript.
  std::vector<ModelAttempt> attempts;
};
Json to_json(const AiTestResult& result);
// One "回复 OK" turn in a session of its own ("tarnwick-connection-test-<ms>"),
// whose index entry and transcript are removed afterwards.
AiTestResult test_ai_connection();
boost::asio::awaitable<AiTestResult> test_ai_connection_awaited();
std::string connection_test_session_id();

// The agent's output without Node.js's ExperimentalWarning lines.
std::string clean_agent_output(std::string_view output);
// The verdict on a cleaned answer that the run itself reported as success.
AiTestResult judge_agent_answer(const std::string& cleaned, std::uint64_t latency_ms);
// The verdict on a run that exited 0: a turn the transcript records as failed
// (or aborted) fails with what OpenClaw printed, else the transcript's message;
// otherwise the answer is judged.
AiTestResult judge_agent_run(const std::string& output, const std::optional<std::string>& failed_turn,
                             std::uint64_t latency_ms);

}  // namespace tarnwick::diagnostics
