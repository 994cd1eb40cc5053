// Several Tarnwick processes editing the same agent home at once. The workers
// are this test program started again with one worker test selected, so that
// each edit runs through the real commands in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "config/document.h"
#include "home/env_file.h"
#include "home/paths.h"
#include "platform/process.h"
#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::config {
namespace {

using tarnwick::testing::AppDispatcher;
using tarnwick::testing::ScratchHome;

// Eight worker processes each make fifty edits, so one run of workers should leave 400 env values
// or 400 providers, every one of which the test checks.
constexpr int k_processes = 8;
constexpr int k_edits = 50;
// Carries the job as "<task>:<index>", for example "env:3". When it is absent, the Worker test
// knows it was started by the ordinary test run.
constexpr const char* k_worker_variable = "TARNWICK_EDIT_WORKER";

// Each provider name is distinct, so every save adds a provider instead of replacing one. The
// apiKey is derived from the name, and the check below looks for exactly that member.
Json provider_args(const std::string& name) {
  return {{"providerName", name},
          {"baseUrl", "https://api.example.com/v1"},
          {"apiKey", "sk-" + name},
          {"apiType", "openai-completions"},
          {"models", Json::parse(R"([{"id": "m", "name": "M"}])")}};
}

// Starts the workers at once in the scratch home and hands back what each printed.
std::vector<std::string> run_workers(const ScratchHome& home, const std::string& task) {
  // Each run_captured call runs on its own async thread, so all eight processes overlap instead of
  // running one after another.
  std::vector<std::future<std::expected<platform::Captured, platform::SysError>>> running;
  for (int i = 0; i < k_processes; ++i) {
    platform::SpawnSpec spec;
    // The worker is this same test binary, found through /proc/self/exe (Linux only). The filter
    // limits it to the Worker test.
    spec.program = std::filesystem::read_symlink("/proc/self/exe").string();
    spec.args = {"--gtest_filter=ConfigAcrossProcesses.Worker"};
    // Every worker gets the same HOME, so all of them edit one agent home. The index after the
    // colon tells each worker's edits apart.
    spec.env = {{"HOME", home.path().string()}, {k_worker_variable, task + ":" + std::to_string(i)}};
    running.push_back(std::async(std::launch::async, [spec] { return platform::run_captured(spec); }));
  }
  std::vector<std::string> outputs;
  for (auto& r : running) {
    // Waits for each worker in turn. A spawn failure is recorded and skipped, and a failed exit
    // shows that worker's stdout and stderr.
    auto captured = r.get();
    EXPECT_TRUE(captured.has_value());
    if (!captured) continue;
    EXPECT_TRUE(captured->status.success()) << captured->out << captured->err;
    outputs.push_back(captured->out);
  }
  return outputs;
}

// The worker's part: what TARNWICK_EDIT_WORKER names, in HOME as given.
TEST(ConfigAcrossProcesses, Worker) {
  const char* job = std::getenv(k_worker_variable);
  // Without the variable the test skips, so an ordinary run of the suite never edits a real home.
  if (job == nullptr) GTEST_SKIP() << "started by the tests below";
  const std::string task(job);
  // Takes the text after the colon, the worker index: "provider:5" gives "5".
  const std::string who = task.substr(task.find(':') + 1);
  AppDispatcher invoke;
  if (task.starts_with("env:")) {
    for (int j = 0; j < k_edits; ++j) {
      // Worker 3, for example, writes keys W3_0 through W3_49, each with the value "v3".
      auto r = invoke("save_env_value", {{"key", "W" + who + "_" + std::to_string(j)}, {"value", "v" + who}});
      ASSERT_TRUE(r.has_value()) << r.error();
    }
  } else if (task.starts_with("provider:")) {
    for (int j = 0; j < k_edits; ++j) {
      // Worker 3, for example, saves providers p3-0 through p3-49.
      auto r = invoke("save_provider", provider_args("p" + who + "-" + std::to_string(j)));
      ASSERT_TRUE(r.has_value()) << r.error();
    }
  } else if (task.starts_with("token:")) {
    auto r = invoke("get_or_create_gateway_token");
    ASSERT_TRUE(r.has_value()) << r.error();
    // The leading newline puts the token on a line of its own amid gtest's output, where the
    // parent looks for "\nTOKEN=".
    std::printf("\nTOKEN=%s\n", r->get<std::string>().c_str());
  }
}

TEST(ConfigAcrossProcesses, EightWritersLoseNoEnvValueAndNoProvider) {
  ScratchHome home;
  // The env run finishes, all eight workers waited for, before the provider run starts.
  run_workers(home, "env");
  run_workers(home, "provider");

  std::set<std::string> missing;
  for (int i = 0; i < k_processes; ++i) {
    for (int j = 0; j < k_edits; ++j) {
      const std::string key = "W" + std::to_string(i) + "_" + std::to_string(j);
      // A key counts as lost when it is absent or holds another worker's value.
      if (home::read_env_value(home::env_file_path(), key) != "v" + std::to_string(i)) missing.insert(key);
    }
  }
  const auto doc = load_openclaw_config();
  ASSERT_TRUE(doc.has_value()) << doc.error();
  for (int i = 0; i < k_processes; ++i) {
    for (int j = 0; j < k_edits; ++j) {
      const std::string name = "p" + std::to_string(i) + "-" + std::to_string(j);
      if (pointer_get(*doc, "/models/providers/" + name + "/apiKey") == nullptr) missing.insert(name);
    }
  }
  // gtest builds the message only when the expectation fails, so begin() is taken only when the
  // set has an element.
  EXPECT_TRUE(missing.empty()) << missing.size() << " updates lost, e.g. " << *missing.begin();

  // Nothing of the writers is left beside the documents but their lock files.
  for (const auto& entry : std::filesystem::directory_iterator(home.agent_home())) {
    const std::string name = entry.path().filename().string();
    // Temporary files from the writes must be gone. Only the two documents and files ending in
    // ".lock" may remain.
    EXPECT_TRUE(name == "env" || name == "openclaw.json" || name.ends_with(".lock")) << name;
  }
}

TEST(ConfigAcrossProcesses, ConcurrentTokenCreationHandsOutTheOneStoredToken) {
  // Three rounds, each in a fresh home, since a race may not show in a single round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ScratchHome home;
    std::set<std::string> handed_out;
    for (const auto& out : run_workers(home, "token")) {
      const auto at = out.find("\nTOKEN=");
      ASSERT_NE(at, std::string::npos) << out;
      // Seven is the length of "\nTOKEN=". The token runs from there to the next newline.
      handed_out.insert(out.substr(at + 7, out.find('\n', at + 7) - at - 7));
    }
    const auto doc = load_openclaw_config();
    ASSERT_TRUE(doc.has_value()) << doc.error();
    const auto* stored = pointer_get(*doc, "/gateway/auth/token");
    ASSERT_NE(stored, nullptr);
    // All eight workers must have received one and the same token, and it must be the one stored
    // under gateway.auth.token.
    EXPECT_EQ(handed_out, std::set<std::string>{stored->get<std::string>()});
  }
}

}  // namespace
}  // namespace tarnwick::config
