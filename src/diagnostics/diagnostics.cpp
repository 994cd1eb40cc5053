/*
 * Builds the diagnostics answers: readiness checks, system facts and a timed connection test
 * through the agent. run_doctor_awaited lists its checks in a fixed order, adding the doctor's own
 * check last and only when the tool was found. run_system_diagnostics_awaited then tags each check
 * with an id by its position. test_ai_connection_awaited runs one agent turn in a throwaway
 * session and reads that session's transcript before deleting it. It then judges the printed
 * output through judge_agent_run, which falls back to judge_agent_answer.
 */
#include "diagnostics/diagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "chat/session_store.h"
#include "config/document.h"
#include "home/paths.h"
#include "platform/file_system.h"
#include "shell/awaited_runners.h"
#include "shell/runners.h"
#include "util/escape_codes.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utc_time.h"
#include "util/version_order.h"

namespace tarnwick::diagnostics {

using home::config_file_path;
using home::env_file_path;
using home::find_openclaw;
using home::openclaw_dir;
using home::os_name;
using shell::node_version_awaited;
using shell::openclaw_awaited;
using shell::run_here;

namespace {

constexpr log::Logger k_log("tarnwick::commands::diagnostics");

}  // namespace

void to_json(Json& out, const SystemInfo& info) {
  out = Json{{"os", info.os},
             {"os_version", info.os_version},
             {"arch", info.arch},
             {"openclaw_installed", info.openclaw_installed},
             {"openclaw_version", optional_json(info.openclaw_version)},
             {"openclaw_path", optional_json(info.openclaw_path)},
             {"node_version", optional_json(info.node_version)},
             {"config_dir", info.config_dir}};
}

// The marks are matched case-sensitively: "- CRITICAL: ..." or "Config invalid: ..." fail, while
// "critical thinking" passes.
bool doctor_output_passes(std::string_view output) {
  // OpenClaw's doctor exits 0 after reporting problems; its report marks them.
  for (const std::string_view mark : {"invalid", "CRITICAL", "Doctor failed"}) {
    if (output.find(mark) != std::string_view::npos) return false;
  }
  return true;
}

DiagnosticResult judge_api_keys(const config::Document& document, std::string_view env_text,
                                const std::string& env_path) {
  // OpenClaw takes a provider's key from the document (`apiKey`, text or a
  // secret reference), else from the environment its env file sets.
  std::vector<std::string> providers;
  // Providers are read only when the document is an object whose models member is an object
  // holding providers. An array document, or one without models, leaves the list empty.
  if (const auto* list = document.is_object() && document.contains("models") && document["models"].is_object() &&
                                 document["models"].contains("providers")
                             ? &document["models"]["providers"]
                             : nullptr;
      list != nullptr && list->is_object()) {
    for (const auto& [name, provider] : list->items()) {
      if (!provider.is_object() || !provider.contains("apiKey")) continue;
      const auto& key = provider["apiKey"];
      // A text key counts only when it is not blank after trimming, so "ollama":{"apiKey":""} is
      // skipped. An object key, a secret reference such as {"source":"env","id":"X"}, counts when
      // it has any member.
      if ((key.is_string() && !trim_unicode(key.get<std::string>()).empty()) || (key.is_object() && !key.empty())) {
        providers.push_back(name);
      }
    }
  }
  std::vector<std::string> env_keys;
  for (const auto raw : split_lines(env_text)) {
    std::string_view line = trim_unicode(raw);
    // Only assignments written as "export NAME=value" count; a line without export, or without
    // "=", is passed over.
    if (!line.starts_with("export ")) continue;
    line.remove_prefix(7);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trim_unicode(line.substr(0, eq));
    // Quotes are then stripped from both ends, so export ANTHROPIC_API_KEY="" leaves an empty
    // value and is not counted.
    std::string_view value = trim_unicode(line.substr(eq + 1));
    while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
    // A name counts only when it ends in _API_KEY, so export OTHER="1" is ignored.
    if (name.ends_with("_API_KEY") && !value.empty()) env_keys.emplace_back(name);
  }
  if (providers.empty() && env_keys.empty()) {
    return {"环境变量", false,
            fmt::format("未找到 AI API Key（openclaw.json 的 Provider 与环境变量文件 {} 中均未配置）", env_path),
            "请配置 AI API Key", "ai"};
  }
  std::vector<std::string> found;
  if (!providers.empty()) found.push_back(fmt::format("openclaw.json 中的 Provider: {}", join(providers, ", ")));
  if (!env_keys.empty()) found.push_back(fmt::format("环境变量文件 {}: {}", env_path, join(env_keys, ", ")));
  // Example: an openai provider and an ANTHROPIC_API_KEY line give one message naming both
  // sources, joined by "；".
  return {"环境变量", true, fmt::format("已配置 AI API Key（{}）", join(found, "；")), std::nullopt, "ai"};
}

DiagnosticResult api_key_check() {
  auto document = config::load_openclaw_config();
  const std::string env = env_file_path();
  auto& files = platform::real_file_system();
  // A missing env file and one that cannot be read both give empty text. A config that does not
  // load is judged as an empty object, so the check fails instead of erroring.
  const std::string env_text = files.exists(env) ? files.read(env).value_or(std::string()) : std::string();
  return judge_api_keys(document ? *document : config::Document::object(), env_text, env);
}

Json to_json(const DiagnosticResult& c) {
  Json out{{"name", c.name},
           {"passed", c.passed},
           {"message", c.message},
           {"suggestion", optional_json(c.suggestion)},
           {"category", c.category}};
  if (c.report) out["report"] = to_json(*c.report);
  return out;
}

boost::asio::awaitable<std::vector<DiagnosticResult>> run_doctor_awaited() {
  k_log.info("[诊断] 开始运行系统诊断...");
  k_log.info("[诊断] 检查 OpenClaw 安装状态...");
  std::vector<DiagnosticResult> checks;
  // The locator's answer decides both this check and whether the doctor runs at the end.
  const bool found = find_openclaw().has_value();
  k_log.info("[诊断] OpenClaw 安装: {}", found ? "✓" : "✗");
  checks.push_back({"OpenClaw 安装", found, found ? "OpenClaw 已安装" : "OpenClaw 未安装",
                    found ? std::nullopt : std::optional<std::string>("运行: npm install -g openclaw"), "core"});

  if (auto node = co_await node_version_awaited()) {
    checks.push_back({"Node.js", true, *node, std::nullopt, "core"});
  } else {
    checks.push_back({"Node.js", false, "未安装", "请安装 Node.js 22+", "core"});
  }

  const std::string config = config_file_path();
  if (platform::real_file_system().exists(config)) {
    checks.push_back({"配置文件", true, fmt::format("配置文件存在: {}", config), std::nullopt, "core"});
  } else {
    checks.push_back({"配置文件", false, "配置文件不存在", "运行 openclaw 初始化配置", "core"});
  }

  checks.push_back(api_key_check());

  // Without the tool there is no doctor check, so the list holds four checks instead of five.
  if (found) {
    // (Named, not braced in the co_await: GCC 12 mishandles an initializer list there.)
    std::vector<std::string> args(1, "doctor");
    // When the run fails, its error text is still read into a report, so a failed doctor keeps its
    // findings.
    if (auto doctor = co_await openclaw_awaited(std::move(args))) {
      checks.push_back({"OpenClaw Doctor", doctor_output_passes(*doctor), *doctor, std::nullopt, "network",
                        read_doctor_report(*doctor)});
    } else {
      checks.push_back(
          {"OpenClaw Doctor", false, doctor.error(), std::nullopt, "network", read_doctor_report(doctor.error())});
    }
  }
  co_return checks;
}

std::vector<DiagnosticResult> run_doctor() { return run_here(run_doctor_awaited()); }

Json to_json(const SystemCheck& c) {
  Json out = to_json(c.check);
  out["id"] = c.id;
  return out;
}

boost::asio::awaitable<std::vector<SystemCheck>> run_system_diagnostics_awaited() {
  // The checks of `run_doctor`, in its order; the doctor's own comes last and
  // only where OpenClaw was found.
  static constexpr std::array k_ids{"openclaw", "node", "config_file", "api_keys", "doctor"};
  std::vector<SystemCheck> out;
  for (auto& check : co_await run_doctor_awaited()) {
    // (Assigned, not braced: GCC 12 mishandles an initializer list inside a coroutine.)
    SystemCheck item;
    // Ids follow position: the i-th check of run_doctor_awaited gets k_ids[i], so reordering its
    // checks means reordering k_ids too. at() throws std::out_of_range should there be more than
    // five.
    item.id = k_ids.at(out.size());
    item.check = std::move(check);
    out.push_back(std::move(item));
  }
  co_return out;
}

boost::asio::awaitable<SystemInfo> get_system_info_awaited() {
  k_log.info("[系统信息] 获取系统信息...");
  SystemInfo info;
  info.os = os_name();
  info.arch = "x86_64";
  k_log.info("[系统信息] OS: {}, Arch: {}", info.os, info.arch);
  info.openclaw_path = find_openclaw();
  info.openclaw_installed = info.openclaw_path.has_value();
  if (info.openclaw_path) {
    // Shown as the tool printed it, once it states a version.
    std::vector<std::string> args(1, "--version");
    auto r = co_await openclaw_awaited(std::move(args), shell::child_timeout::version_query);
    // The output is kept only when version_statement accepts it; otherwise openclaw_version stays
    // empty although the tool was found.
    if (r && version_statement(*r)) {
      info.openclaw_version = *r;
    }
  }
  if (auto r = co_await node_version_awaited()) info.node_version = *r;
  info.config_dir = openclaw_dir();
  co_return info;
}

SystemInfo get_system_info() { return run_here(get_system_info_awaited()); }

Json to_json(const AiTestResult& r) {
  Json attempts = Json::array();
  for (const auto& a : r.attempts) attempts.push_back(to_json(a));
  // provider and model are always the fixed "current" and "default"; the models actually tried are
  // in attempts.
  return Json{{"success", r.success},
              {"provider", "current"},
              {"model", "default"},
              {"response", optional_json(r.response)},
              {"error", optional_json(r.error)},
              {"latency_ms", r.latency_ms},
              {"attempts", std::move(attempts)}};
}

// Drops every line containing ExperimentalWarning and rejoins the rest with '\n', with no trailing
// newline. For example, "(node:1) ExperimentalWarning: SQLite\nOK\n" becomes "OK".
std::string clean_agent_output(std::string_view output) {
  std::string out;
  bool first = true;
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
  if (trim_unicode(cleaned).empty()) {
    // Exit code 0 with nothing but warnings is no answer at all.
    r.error = "AI 没有返回任何回答";
  } else if (lower_ascii(cleaned).find("error") != std::string::npos || cleaned.find("401") != std::string::npos ||
             cleaned.find("403") != std::string::npos) {
    // Any "error" in any case, or a "401" or "403", anywhere in the answer makes it a failure
    // whose error is the whole text. "Terror in the night" is one such answer.
    r.error = cleaned;
  } else {
    r.success = true;
    r.response = cleaned;
  }
  return r;
}

// The millisecond clock keeps the ids of successive tests apart.
std::string connection_test_session_id() { return fmt::format("tarnwick-connection-test-{}", now_ms()); }

AiTestResult judge_agent_run(const std::string& output, const std::optional<std::string>& failed_turn,
                             std::uint64_t latency_ms) {
  // The error prefers the cleaned printed output, then the transcript's message, then a fixed text
  // when both are blank.
  if (failed_turn) {
    // OpenClaw prints its failure ("Request timed out before a response was
    // generated...") and exits 0; the transcript records the turn as failed,
    // with a terser message of its own.
    AiTestResult r;
    r.latency_ms = latency_ms;
    const std::string printed = clean_agent_output(output);
    r.error = !trim_unicode(printed).empty()        ? printed
              : !trim_unicode(*failed_turn).empty() ? *failed_turn
                                                    : std::string("AI 请求失败");
    return r;
  }
  return judge_agent_answer(clean_agent_output(output), latency_ms);
}

boost::asio::awaitable<AiTestResult> test_ai_connection_awaited() {
  k_log.info("[AI测试] 开始测试 AI 连接...");
  // A session of its own, removed afterwards, keeps the test out of the
  // user's chats and costs.
  const std::string session = connection_test_session_id();
  const auto start = std::chrono::steady_clock::now();
  k_log.info("[AI测试] 执行: openclaw agent --local --session-id {} --message 回复 OK", session);
  std::vector<std::string> args;
  args.emplace_back("agent");
  args.emplace_back("--local");
  args.emplace_back("--session-id");
  args.push_back(session);
  args.emplace_back("--message");
  args.emplace_back("回复 OK");
  auto run = co_await openclaw_awaited(std::move(args));
  // Latency covers only the child run; it is taken before the transcript is read and the session
  // deleted.
  const auto latency = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  k_log.info("[AI测试] 命令执行完成, 耗时: {}ms", latency);
  // With no transcript path there is no failed turn and no attempts, and the verdict rests on the
  // output alone.
  const auto transcript = chat::transcript_path(session);
  const auto failed_turn = transcript ? chat::failed_turn_error(*transcript, 0, true) : std::nullopt;
  std::vector<ModelAttempt> attempts;
  if (transcript) {
    // The transcript must be read before delete_session below removes it; a read failure leaves
    // attempts empty.
    if (auto text = platform::real_file_system().read(*transcript)) attempts = model_attempts(*text);
  }
  // A failed deletion is only logged and does not change the test result.
  if (auto removed = co_await chat::delete_session(session); !removed) {
    k_log.warn("[AI测试] 清理测试会话失败: {}", removed.error());
  }
  // A failed run reports the child's own text as the error and skips judging the answer, but the
  // attempts are still attached.
  if (!run) {
    AiTestResult r;
    // What OpenClaw printed, its terminal colours taken out.
    r.error = strip_escape_sequences(run.error());
    r.latency_ms = latency;
    r.attempts = std::move(attempts);
    co_return r;
  }
  k_log.debug("[AI测试] 原始输出: {}", *run);
  // Escape codes are stripped before judging, so colour codes end up in neither the answer nor the
  // error.
  auto result = judge_agent_run(strip_escape_sequences(*run), failed_turn, latency);
  result.attempts = std::move(attempts);
  if (result.success) {
    k_log.info("[AI测试] ✓ AI 连接测试成功");
  } else {
    k_log.warn("[AI测试] ✗ AI 连接测试失败: {}", result.error.value_or(""));
  }
  co_return result;
}

AiTestResult test_ai_connection() { return run_here(test_ai_connection_awaited()); }

}  // namespace tarnwick::diagnostics
