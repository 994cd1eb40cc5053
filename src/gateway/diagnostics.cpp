/*
 * Produces the diagnostics that the commands turn into JSON. run_doctor collects named pass or
 * fail checks in a fixed order, and runs OpenClaw's own doctor only when OpenClaw was found.
 * get_system_info reports the OS, the OpenClaw path and version, and the Node.js version.
 * test_ai_connection sends one message through OpenClaw's agent, times the whole run, and passes
 * the output through clean_agent_output and then judge_agent_answer.
 */
#include "gateway/diagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "platform/file_system.h"
#include "shell/paths.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/version_order.h"
#include "util/text.h"

namespace tarnwick::gateway {
namespace {

constexpr log::Logger k_log("tarnwick::commands::diagnostics");

// An empty optional becomes JSON null, so absent values keep their key in the object.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json to_json(const DiagnosticResult& c) {
  return Json{{"name", c.name}, {"passed", c.passed}, {"message", c.message}, {"suggestion", optional_json(c.suggestion)}};
}

// The result has four checks, or five when OpenClaw is found. Those are installation, Node.js, the
// config file, the env file and, last, the doctor run.
std::vector<DiagnosticResult> run_doctor() {
  k_log.info("[诊断] 开始运行系统诊断...");
  k_log.info("[诊断] 检查 OpenClaw 安装状态...");
  std::vector<DiagnosticResult> checks;
  const bool found = find_openclaw().has_value();
  k_log.info("[诊断] OpenClaw 安装: {}", found ? "✓" : "✗");
  checks.push_back({"OpenClaw 安装", found, found ? "OpenClaw 已安装" : "OpenClaw 未安装",
                    found ? std::nullopt : std::optional<std::string>("运行: npm install -g openclaw")});

  if (auto node = node_version()) {
    checks.push_back({"Node.js", true, *node, std::nullopt});
  } else {
    checks.push_back({"Node.js", false, "未安装", "请安装 Node.js 22+"});
  }

  const std::string config = config_file_path();
  if (platform::real_file_system().exists(config)) {
    checks.push_back({"配置文件", true, fmt::format("配置文件存在: {}", config), std::nullopt});
  } else {
    checks.push_back({"配置文件", false, "配置文件不存在", "运行 openclaw 初始化配置"});
  }

  const std::string env = env_file_path();
  if (platform::real_file_system().exists(env)) {
    checks.push_back({"环境变量", true, fmt::format("环境变量文件存在: {}", env), std::nullopt});
  } else {
    checks.push_back({"环境变量", false, "环境变量文件不存在", "请配置 AI API Key"});
  }

  if (found) {
    if (auto doctor = run_openclaw({"doctor"})) {
      // The doctor passes unless its output contains the case-sensitive substring "invalid". The
      // whole output becomes the message either way.
      const bool passed = doctor->find("invalid") == std::string::npos;
      checks.push_back({"OpenClaw Doctor", passed, *doctor, std::nullopt});
    } else {
      // A failed run fails the check with the runner's error text, and gives no suggestion.
      checks.push_back({"OpenClaw Doctor", false, doctor.error(), std::nullopt});
    }
  }
  return checks;
}

Json get_system_info() {
  k_log.info("[系统信息] 获取系统信息...");
  const std::string os = os_name();
  const std::string arch = "x86_64";
  k_log.info("[系统信息] OS: {}, Arch: {}", os, arch);
  const auto path = find_openclaw();
  std::optional<std::string> version;
  if (path) {
    // Shown as the tool printed it, once it states a version.
    if (auto r = run_openclaw({"--version"}); r && version_statement(*r)) version = *r;
  }
  std::optional<std::string> node;
  if (auto r = node_version()) node = *r;
  return Json{{"os", os},
              {"os_version", "unknown"},
              {"arch", arch},
              {"openclaw_installed", path.has_value()},
              {"openclaw_version", optional_json(version)},
              {"openclaw_path", optional_json(path)},
              {"node_version", optional_json(node)},
              {"config_dir", openclaw_dir()}};
}

Json to_json(const AiTestResult& r) {
  return Json{{"success", r.success},   {"provider", "current"},
              {"model", "default"},     {"response", optional_json(r.response)},
              {"error", optional_json(r.error)}, {"latency_ms", r.latency_ms}};
}

std::string clean_agent_output(std::string_view output) {
  std::string out;
  bool first = true;
  // Surviving lines are joined with single newlines and no trailing one. For example, "(node:1)
  // ExperimentalWarning: SQLite\nOK\n" becomes "OK".
  for (const auto line : split_lines(output)) {
    if (line.find("ExperimentalWarning") != std::string_view::npos) continue;
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

AiTestResult judge_agent_answer(const std::string& cleaned, std::uint64_t latency_ms) {
  AiTestResult r;
  r.latency_ms = latency_ms;
  // Blank means empty after trimming, so an answer of only spaces and newlines also counts as no
  // answer.
  if (trim_unicode(cleaned).empty()) {
    // Exit code 0 with nothing but warnings is no answer at all.
    r.error = "AI 没有返回任何回答";
  } else if (lower_ascii(cleaned).find("error") != std::string::npos || cleaned.find("401") != std::string::npos ||
             cleaned.find("403") != std::string::npos) {
    r.error = cleaned;
  } else {
    r.success = true;
    r.response = cleaned;
  }
  return r;
}

AiTestResult test_ai_connection() {
  k_log.info("[AI测试] 开始测试 AI 连接...");
  // The steady clock is used so that wall-clock changes cannot distort the latency, which covers
  // the whole agent run.
  const auto start = std::chrono::steady_clock::now();
  k_log.info("[AI测试] 执行: openclaw agent --local --to {} --message 回复 OK", k_test_recipient);
  auto run = run_openclaw({"agent", "--local", "--to", k_test_recipient, "--message", "回复 OK"});
  const auto latency = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  k_log.info("[AI测试] 命令执行完成, 耗时: {}ms", latency);
  // If the run itself fails, the result carries the runner's error and the latency, with no
  // response.
  if (!run) {
    AiTestResult r;
    r.error = run.error();
    r.latency_ms = latency;
    return r;
  }
  k_log.debug("[AI测试] 原始输出: {}", *run);
  auto result = judge_agent_answer(clean_agent_output(*run), latency);
  if (result.success) {
    k_log.info("[AI测试] ✓ AI 连接测试成功");
  } else {
    k_log.warn("[AI测试] ✗ AI 连接测试失败: {}", result.error.value_or(""));
  }
  return result;
}

}  // namespace tarnwick::gateway
