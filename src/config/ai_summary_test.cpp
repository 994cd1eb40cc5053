#include "config/ai_summary.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "util/text.h"

namespace tarnwick::config {
namespace {

TEST(AiSummary, MasksKeysWithoutShowingMostOfAShortOneOrSplittingACharacter) {
  struct Case {
    std::string key;
    std::string want;
  };
  const Case cases[] = {
      {"", "****"},
      {"k", "****"},
      {"12345678", "****"},
      {"123456789", "...6789"},
      {"sk-abcdefghij", "...ghij"},
      {"123456789012345", "...2345"},
      {"sk-ant-1234567890abcdef", "sk-a...cdef"},
      {"1234567890123456", "1234...3456"},
      {"密钥密钥密钥密钥密钥", "...密钥密钥"},
      {"ab密钥cdefghijklmn密钥", "ab密钥...mn密钥"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto masked = mask_api_key(c.key);
    EXPECT_EQ(masked, c.want);
    EXPECT_TRUE(is_valid_utf8(masked));
  }
}

Json summary_of(std::string_view text) { return ai_config_summary(Document::parse(text)); }

TEST(AiSummary, ReadsProvidersModelsAndThePrimaryModelWithFallbacks) {
  const Json s = summary_of(R"({
    "agents": {"defaults": {"model": {"primary": "p/m"}, "models": {"z/none": {}, "p/m": {"alias": "x"}}}},
    "models": {"providers": {
      "b": {"baseUrl": 5, "apiKey": 12, "api": "openai-completions"},
      "A": "text",
      "a": {"apiKey": "", "api": "anthropic-messages", "models": [
        {"name": "no id"}, {"id": 7}, {"id": "m1"}]},
      "p": {"baseUrl": "https://p", "apiKey": "sk-1234567890abcdefgh", "models": [
        {"id": "m", "name": "M", "api": "openai-responses", "contextWindow": 200000, "maxTokens": 4294967297,
         "reasoning": true, "cost": {"input": 3}, "input": ["text", "image"]},
        {"id": "n", "contextWindow": 2.5, "maxTokens": -1, "reasoning": "yes", "cost": {"input": "3"}},
        {"id": "o", "contextWindow": "100", "maxTokens": 2e5, "cost": {}},
        {"id": "q", "cost": [1, 2]}]}}}
  })");
  EXPECT_EQ(s["primary_model"], "p/m");
  EXPECT_EQ(s["available_models"], Json::parse(R"(["p/m", "z/none"])"));
  const auto& providers = s["configured_providers"];
  ASSERT_EQ(providers.size(), 4u);
  EXPECT_EQ(providers[0].dump(), R"({"name":"A","base_url":"","api_key":null,"api_key_masked":null,)"
                                 R"("has_api_key":false,"api_type":null,"models":[]})");
  EXPECT_EQ(providers[1]["name"], "a");
  EXPECT_EQ(providers[1]["has_api_key"], true);
  EXPECT_EQ(providers[1]["api_key_masked"], "****");
  EXPECT_EQ(providers[1]["api_type"], nullptr) << "the first model's api, not the entry's";
  ASSERT_EQ(providers[1]["models"].size(), 1u);
  EXPECT_EQ(providers[1]["models"][0]["name"], "m1");
  EXPECT_EQ(providers[2]["name"], "b");
  EXPECT_EQ(providers[2]["has_api_key"], false);
  EXPECT_EQ(providers[2]["api_type"], "openai-completions") << "no models: the entry's api";
  const auto& p = providers[3];
  EXPECT_EQ(p["api_key_masked"], "sk-1...efgh");
  EXPECT_EQ(p["api_type"], "openai-responses");
  ASSERT_EQ(p["models"].size(), 4u);
  EXPECT_EQ(p["models"][0].dump(),
            R"({"full_id":"p/m","id":"m","name":"M","api_type":"openai-responses","context_window":200000,)"
            R"("max_tokens":1,"reasoning":true,"cost":{"input":3.0,"output":0.0,"cacheRead":0.0,"cacheWrite":0.0},)"
            R"("input":["text","image"],"is_primary":true})");
  EXPECT_EQ(p["models"][1].dump(),
            R"({"full_id":"p/n","id":"n","name":"n","api_type":null,"context_window":null,"max_tokens":null,)"
            R"("reasoning":null,"cost":null,"input":null,"is_primary":false})");
  EXPECT_EQ(p["models"][2]["context_window"], nullptr);
  EXPECT_EQ(p["models"][2]["max_tokens"], nullptr);
  EXPECT_EQ(p["models"][2]["cost"].dump(), R"({"input":0.0,"output":0.0,"cacheRead":0.0,"cacheWrite":0.0})");
  EXPECT_EQ(p["models"][3]["cost"].dump(), R"({"input":1.0,"output":2.0,"cacheRead":0.0,"cacheWrite":0.0})");
}

TEST(AiSummary, ThePrimaryModelInEveryFormOpenClawAccepts) {
  struct Case {
    std::string model;
    Json want;
  };
  const Case cases[] = {
      {R"({"primary": "p/m"})", "p/m"},       {R"("p/m")", "p/m"},
      {R"({"primary": "P/m"})", "P/m"},       {R"({"primary": null})", nullptr},
      {R"({"primary": {}})", nullptr},        {R"({"primary": 5})", nullptr},
      {R"({"fallbacks": ["p/m"]})", nullptr}, {"7", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Json s = summary_of(R"({"agents": {"defaults": {"model": )" + c.model +
                              R"(}}, "models": {"providers": {"p": {"models": [{"id": "m"}]}}}})");
    EXPECT_EQ(s["primary_model"], c.want);
    EXPECT_EQ(s["configured_providers"][0]["models"][0]["is_primary"], c.want == "p/m");
  }
}

// A base address is shown with the credentials and keys inside it masked; an
// ordinary one as stored.
TEST(AiSummary, ShowsTheBaseAddressWithoutItsSecrets) {
  const Json s = summary_of(R"({"models": {"providers": {
      "a": {"baseUrl": "https://u:pw@llm.example.com/v1?api_key=k-123&region=eu"},
      "b": {"baseUrl": "https://api.openai.com/v1"}}}})");
  EXPECT_EQ(s["configured_providers"][0]["base_url"], "https://***@llm.example.com/v1?api_key=***&region=eu");
  EXPECT_EQ(s["configured_providers"][1]["base_url"], "https://api.openai.com/v1");
}

TEST(AiSummary, NoDocumentGivesAnEmptySummary) {
  testing::ScratchHome home;
  auto s = get_ai_config();
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->dump(), R"({"primary_model":null,"configured_providers":[],"available_models":[]})");
}

}  // namespace
}  // namespace tarnwick::config
