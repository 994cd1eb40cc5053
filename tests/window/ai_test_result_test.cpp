// The AI models page's connection test in the real window, in Chinese: its
// result names the model it tested, and goes once the primary model or a
// provider changes, so that a success never stands under a model it did not
// test. The real `openclaw agent --local` answers through our stand-in model
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/model_server.h"
#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_result = "[data-testid=ai-test-result]";

// Presses the test and waits for its result: whether it passed, the model it
// names and its text.
Json run_the_test(WindowSession& s) {
  click(s, "[data-testid=ai-test]");
  EXPECT_TRUE(s.wait_for("return !!document.querySelector(arguments[0])", 180s, Json::array({k_result})))
      << page_report(s);
  return s.execute(R"JS(
    const r = document.querySelector(arguments[0]);
    return r && { success: r.dataset.success, model: r.dataset.model, text: r.textContent };
  )JS",
                   Json::array({k_result}));
}

// The primary model shown, once it reads `model`.
bool primary_reads(WindowSession& s, const std::string& model) {
  return s.wait_for(
      "return document.querySelector('[data-testid=primary-model]')?.textContent.startsWith(arguments[0])", 15s,
      Json::array({model}));
}

TEST(AiTestResultWindow, AResultNamesItsModelAndGoesWhenThePrimaryOrAProviderChanges) {
  TARNWICK_REQUIRE_PEERS(peers);
  ModelServer server;
  server.reply("OK");
  const std::string first = std::string(ModelServer::k_provider) + "/" + ModelServer::k_model;
  const std::string second = std::string(ModelServer::k_provider) + "/stub-other";
  WindowSession s("ai-test-result", {"PATH=" + peers.path_value()}, [&](const fs::path& home) {
    link_openclaw(home, peers);
    const Json model = {{"contextWindow", 128000}, {"maxTokens", 4096}};
    Json stub = model, other = model, spare = model;
    stub.update({{"id", ModelServer::k_model}, {"name", "Stub model"}});
    other.update({{"id", "stub-other"}, {"name", "Other stub"}});
    spare.update({{"id", "spare-model"}, {"name", "Spare"}});
    write_model_config(home / ".openclaw", server,
                       {{"models",
                         {{"providers",
                           {{ModelServer::k_provider, {{"models", Json::array({stub, other})}}},
                            {"spare",
                             {{"baseUrl", "http://127.0.0.1:9/v1"},
                              {"apiKey", "sk-spare"},
                              {"api", "openai-completions"},
                              {"models", Json::array({spare})}}}}}}},
                        {"gateway", {{"bind", "loopback"}}},
                        {"discovery", {{"mdns", {{"mode", "off"}}}}},
                        {"update", {{"checkOnStart", false}}}});
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  ASSERT_TRUE(open_page(s, "ai", 30s));
  ASSERT_TRUE(primary_reads(s, first));

  Json result = run_the_test(s);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["success"], "true") << result.dump();
  EXPECT_EQ(result["model"], first);
  EXPECT_NE(result["text"].get<std::string>().find("模型: " + first), std::string::npos) << result.dump();
  screenshot(s, "ai-test-result-first.png");

  // Another model made primary: the success was not about it.
  click(s, "[data-provider=teststub] > button");
  click(s, "[data-provider=teststub] [data-set-primary='" + second + "']");
  ASSERT_TRUE(primary_reads(s, second));
  EXPECT_TRUE(s.wait_for("return !document.querySelector(arguments[0])", 10s, Json::array({k_result})))
      << "the result of " << first << " stays under " << second;
  screenshot(s, "ai-test-result-after-primary.png");

  result = run_the_test(s);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["model"], second) << result.dump();
  EXPECT_NE(result["text"].get<std::string>().find("模型: " + second), std::string::npos) << result.dump();

  // A provider removed: the configuration tested is no longer the one in place.
  click(s, "[data-provider=spare] > button");
  click(s, "[data-delete-provider=spare]");
  click(s, "[data-provider=spare] [data-testid=provider-delete-confirm] button");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-provider=spare]')", 30s)) << page_report(s);
  EXPECT_TRUE(s.wait_for("return !document.querySelector(arguments[0])", 10s, Json::array({k_result})))
      << "the result stays after a provider was removed";
}

}  // namespace
}  // namespace tarnwick::testing
