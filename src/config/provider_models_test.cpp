/*
 * Tests for the provider-model helpers: UTC timestamp text, provider validation, saving a provider
 * into a parsed configuration document, and masking of base addresses. Each test is driven by a
 * table, with SCOPED_TRACE naming the row that failed. The save tests parse a stored document and
 * apply a ProviderInput built by the local `model` and `provider` helpers. They then compare the
 * subtrees the save touches: models.providers.p, agents.defaults.models and meta.lastTouchedAt.
 */
#include "config/provider_models.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

// The cases expect the fraction in groups of three digits, using the fewest groups that hold it
// exactly, and no fraction at all when it is zero. So 5 ms gives ".005", 120 µs gives ".000120"
// rather than ".00012", and 1 ns needs all nine digits.
TEST(ProviderModels, WritesUtcTimesWithTheShortestWholeFraction) {
  using namespace std::chrono;
  struct Case {
    system_clock::duration since_epoch;
    std::string want;
  };
  // The last row is one nanosecond before the epoch. The expected text is the previous second with
  // ".999999999", so a negative offset must round toward the earlier second rather than toward
  // zero.
  const Case cases[] = {
      {seconds(0), "1970-01-01T00:00:00+00:00"},
      {seconds(951782400) + milliseconds(5), "2000-02-29T00:00:00.005+00:00"},  // a leap day
      {seconds(1767225599) + microseconds(120), "2025-12-31T23:59:59.000120+00:00"},
      {seconds(1) + nanoseconds(1), "1970-01-01T00:00:01.000000001+00:00"},
      {-nanoseconds(1), "1969-12-31T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Each time point is an exact offset from the epoch, so the expected text depends on no clock
    // or zone.
    EXPECT_EQ(rfc3339_utc(system_clock::time_point(c.since_epoch)), c.want);
  }
}

// Only id and name are set; every other member keeps ModelConfig's defaults, and the validation
// rows then change one of them at a time.
ModelConfig model(std::string id, std::string name) {
  ModelConfig m;
  m.id = std::move(id);
  m.name = std::move(name);
  return m;
}

// Positional braced initialisation: provider key "p", a fixed base address, no API key, the API
// type, then the models. The order must match ProviderInput's members. The default API type is one
// that validation accepts.
ProviderInput provider(std::vector<ModelConfig> models, std::string api_type = "openai-completions") {
  return {"p", "https://api.example.com/v1", std::nullopt, std::move(api_type), std::move(models)};
}

TEST(ProviderModels, RefusesWhatOpenClawWouldRejectAndNamesTheModel) {
  // Starts from a valid two-model provider and applies one change, so each row differs from an
  // accepted baseline in exactly one respect.
  const auto with = [](auto change) {
    ProviderInput p = provider({model("a", "A"), model("b", "B")});
    change(p);
    return p;
  };
  struct Case {
    const char* what;
    ProviderInput input;
    std::optional<std::string> want;  // none: accepted
  };
  // Rows that expect an error give only the text after the common refusal prefix, which the loop
  // adds before comparing.
  const Case cases[] = {
      {"two good models", with([](ProviderInput&) {}), std::nullopt},
      {"no models at all", provider({}), std::nullopt},
      {"a model's own API stands over an unknown provider API", with([](ProviderInput& p) {
         // The provider's type is not an accepted value. Every model names its own valid API,
         // though, so the provider passes: the provider's type is not checked on its own here.
         p.api_type = "openai";
         for (auto& m : p.models) m.api = "anthropic-messages";
       }),
       std::nullopt},
      {"an image model with limits", with([](ProviderInput& p) {
         // "image" is an accepted input kind, and 1 is the smallest context window and token limit
         // that pass.
         p.models[1].input = {"text", "image"};
         p.models[1].context_window = 1;
         p.models[1].max_tokens = 1;
       }),
       std::nullopt},
      {"an empty base address", with([](ProviderInput& p) { p.base_url.clear(); }), "Base URL 不能为空"},
      {"an empty id", with([](ProviderInput& p) { p.models[1].id.clear(); }), "模型 ID 不能为空"},
      {"an empty name names its model", with([](ProviderInput& p) { p.models[1].name.clear(); }),
       "模型 b 的名称不能为空"},
      {"an empty model API falls back to the provider's", with([](ProviderInput& p) {
         // Model a's own API is accepted. Model b's empty API counts as absent, so b inherits
         // "openai". The error names b, quotes the inherited value and lists every accepted type.
         p.api_type = "openai";
         p.models[0].api = "ollama";
         p.models[1].api = "";
       }),
       "模型 b 的 API 类型 \"openai\" 不是 OpenClaw 支持的类型 (可用: openai-completions, openai-responses, "
       "openai-codex-responses, anthropic-messages, google-generative-ai, github-copilot, bedrock-converse-stream, "
       "ollama)"},
      {"an input kind", with([](ProviderInput& p) {
         // Only the unknown kind is reported, and the model is named by its id; "text" next to it
         // passes.
         p.models[0].input = {"text", "audio"};
       }),
       "模型 a 的输入类型 \"audio\" 不是 OpenClaw 支持的类型 (可用: text, image)"},
      {"a context window of 0", with([](ProviderInput& p) { p.models[1].context_window = 0; }),
       "模型 b 的 contextWindow 必须大于 0"},
      {"max tokens of 0", with([](ProviderInput& p) { p.models[0].max_tokens = 0; }), "模型 a 的 maxTokens 必须大于 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = check_provider(c.input);
    if (!c.want) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      // Every refusal carries the same prefix ahead of the specific reason.
      EXPECT_EQ(r.error(), "保存 Provider 失败: " + *c.want);
    }
  }
}

TEST(ProviderModels, SavingMergesIntoTheStoredEntryAndTellsWhereTheKeyCameFrom) {
  struct Case {
    const char* what;
    const char* stored;
    std::optional<std::string> api_key;
    KeySource want_key;
    const char* want_entry;  // models.providers.p after the save
  };
  // KeySource reports the key's origin. It is none when no key is sent and none is stored, kept
  // when an empty string is sent and the stored key stays, and given when a new key is sent. The
  // first row shows the defaults a new model receives: the provider's API, four zero prices and
  // input ["text"]. The second shows that the stored auth survives, the base address is replaced,
  // the unsent model "gone" is dropped, and model m keeps its compat, input and cost while only
  // its name changes.
  const Case cases[] = {
      {"a new provider without a key", "{}", std::nullopt, KeySource::none,
       R"({"baseUrl": "https://api.example.com/v1", "models": [{"api": "openai-completions",
           "cost": {"cacheRead": 0, "cacheWrite": 0, "input": 0, "output": 0}, "id": "m", "input": ["text"],
           "name": "M"}]})"},
      {"an empty key keeps the stored one; the dropped model goes, the kept one keeps its own members",
       R"({"models": {"providers": {"p": {"apiKey": "sk-old", "auth": "api-key", "baseUrl": "https://old",
           "models": [{"id": "gone", "name": "G"},
                      {"id": "m", "name": "Old", "compat": {"supportsTools": true}, "input": ["image"],
                       "cost": {"input": 5, "output": "cheap"}}]}}}})",
       "", KeySource::kept,
       R"({"apiKey": "sk-old", "auth": "api-key", "baseUrl": "https://api.example.com/v1",
           "models": [{"api": "openai-completions", "compat": {"supportsTools": true}, "id": "m",
                       "input": ["image"], "name": "M", "cost": {"input": 5, "output": "cheap"}}]})"},
      {"a given key replaces the stored one; a stored entry that is no object is replaced",
       R"({"models": {"providers": {"p": "junk"}}})", "sk-new", KeySource::given,
       R"({"apiKey": "sk-new", "baseUrl": "https://api.example.com/v1", "models": [{"api": "openai-completions",
           "cost": {"cacheRead": 0, "cacheWrite": 0, "input": 0, "output": 0}, "id": "m", "input": ["text"],
           "name": "M"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = parse_document(c.stored);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ProviderInput input = provider({model("m", "M")});
    input.api_key = c.api_key;
    // The timestamp argument is written verbatim into meta.lastTouchedAt.
    const auto key = apply_save_provider(*doc, input, "2026-01-02T03:04:05.000+00:00");
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(*key, c.want_key);
    EXPECT_EQ((*doc)["models"]["providers"]["p"], Document::parse(c.want_entry));
    // Every save registers "p/m" under agents.defaults.models, as an empty object when it was
    // absent.
    EXPECT_EQ((*doc)["agents"]["defaults"]["models"], Document::parse(R"({"p/m": {}})"));
    EXPECT_EQ((*doc)["meta"]["lastTouchedAt"], "2026-01-02T03:04:05.000+00:00");
  }

  // Prices the page sends replace those stored one by one; one it leaves out stays,
  // and a stored price that is no number becomes 0. A model's alias survives.
  auto doc = parse_document(R"({"agents": {"defaults": {"models": {"p/m": {"alias": "fast"}}}},
      "models": {"providers": {"p": {"models": [{"id": "m", "name": "M",
                                                 "cost": {"input": 5, "output": "cheap", "cacheRead": 1}}]}}}})");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  ProviderInput input = provider({model("m", "M")});
  // The prices in order are input, output, cacheRead and cacheWrite. Output is unset and its
  // stored value "cheap" is no number, so it becomes 0. cacheRead is unset and keeps the stored 1.
  // The two given prices replace the stored ones.
  input.models[0].cost = ModelCostConfig{2.5, std::nullopt, std::nullopt, 0.75};
  ASSERT_TRUE(apply_save_provider(*doc, input, "now").has_value());
  EXPECT_EQ((*doc)["models"]["providers"]["p"]["models"][0]["cost"],
            Document::parse(R"({"input": 2.5, "output": 0, "cacheRead": 1, "cacheWrite": 0.75})"));
  // An existing entry for p/m keeps its alias instead of being reset to an empty object.
  EXPECT_EQ((*doc)["agents"]["defaults"]["models"], Document::parse(R"({"p/m": {"alias": "fast"}})"));
}

// The page is shown a base address with its credentials masked and sends it
// back as shown when only the models change: the stored address stays. An
// address the user changed, or one without secrets, is stored as sent.
TEST(ProviderModels, TheMaskedAddressTheViewShowedKeepsTheStoredOne) {
  // The stored address carries user credentials and an api_key query value. Masking replaces the
  // whole user part with *** and the query value with ***.
  const std::string stored = "https://u:pw@llm.example.com/v1?api_key=k-123";
  EXPECT_EQ(shown_base_url(stored), "https://***@llm.example.com/v1?api_key=***");
  struct Case {
    std::string sent;
    std::string want;
  };
  // Row one sends exactly the masked form, so the secret-bearing stored address is kept. Row two
  // changes the path to v2, so the masked text is stored literally, masks included. Row three has
  // nothing masked and is stored as sent.
  const Case cases[] = {
      {shown_base_url(stored), stored},
      {"https://***@llm.example.com/v2?api_key=***", "https://***@llm.example.com/v2?api_key=***"},
      {"https://other.example.com/v1", "https://other.example.com/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    // The stored address is spliced into raw JSON; it holds no quote or backslash, so the result
    // stays valid.
    auto doc = parse_document(R"({"models": {"providers": {"p": {"baseUrl": ")" + stored + R"("}}}})");
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ProviderInput input = provider({model("m", "M")});
    input.base_url = c.sent;
    ASSERT_TRUE(apply_save_provider(*doc, input, "now").has_value());
    EXPECT_EQ((*doc)["models"]["providers"]["p"]["baseUrl"], c.want);
  }
}

// There are three ways the provider table is not an object: providers is an array, models is a
// number, or the root is an array. Each save must fail with the edit-failure prefix and leave the
// document equal to the freshly parsed text, so nothing is partly applied.
TEST(ProviderModels, SavingRefusesADocumentWhoseProviderTableIsNoObject) {
  for (const char* stored : {R"({"models": {"providers": []}})", R"({"models": 3})", "[]"}) {
    SCOPED_TRACE(stored);
    auto doc = parse_document(stored);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    const auto r = apply_save_provider(*doc, provider({model("m", "M")}), "now");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("修改配置失败: ")) << r.error();
    EXPECT_EQ(*doc, Document::parse(stored));
  }
}

}  // namespace
}  // namespace tarnwick::config
