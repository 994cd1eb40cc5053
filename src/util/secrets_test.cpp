#include "util/secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// A secret is known by its name and, inside any text, by its shape; what is
// plainly not secret (addresses, model ids, counts, words) comes back as it was.
TEST(Secrets, TextsAreMaskedBySecretShapesAndNothingElse) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      // secrets inside a text
      {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "Bearer ***"},
      {"Authorization: bearer 0a1b2c3d4e5f6a7b8c9d", "Authorization: bearer ***"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nq1w2e3r4\n-----END RSA PRIVATE KEY-----\n",
       "-----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY-----\n"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\\nb3BlbnNzaC1rZXk", "-----BEGIN OPENSSH PRIVATE KEY-----***"},
      {"https://u:pw@llm.example.com/v1?api_key=k-123&model=gpt-4o",
       "https://***@llm.example.com/v1?api_key=***&model=gpt-4o"},
      {"see https://a.example/x?token=t1 and https://b.example/y?page=2&auth=t2#top",
       "see https://a.example/x?token=*** and https://b.example/y?page=2&auth=***#top"},
      {"https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
       "https://hooks.slack.com/services/***"},
      {"https://discord.com/api/webhooks/123456789012345678/abcDEF-ghi", "https://discord.com/api/webhooks/***"},
      {"https://open.feishu.cn/open-apis/bot/v2/hook/0f9e8d7c-aaaa-bbbb",
       "https://open.feishu.cn/open-apis/bot/v2/hook/***"},
      {"https://api.telegram.org/bot123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw/sendMessage",
       "https://api.telegram.org/bot***/sendMessage"},
      {"123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw", "***"},
      {"OPENAI=sk-proj-0123456789abcdefABCDEF", "OPENAI=***"},
      {"key sk-ant-api03-abcdefghijklmnop0123 in use", "key *** in use"},
      {"ghp_0123456789abcdefghijABCDEFGHIJ0123", "***"},
      {"github_pat_11ABCDEFG0123456789_abcdefghij", "***"},
      {"xoxb-1234567890-0987654321-abcdefABCDEF", "***"},
      {"AKIAIOSFODNN7EXAMPLE", "***"},
      {"AIzaSyA-0123456789abcdefghijklmnopqrstu", "***"},
      {"glpat-0123456789abcdefghij", "***"},
      {"hf_abcdefghijklmnopqrstuvwxyz0123", "***"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "***"},
      {R"({"code":99991663,"msg":"bad","app_secret":"Fs3cr3tV4lue","app_id":"cli_a1"})",
       R"({"code":99991663,"msg":"bad","app_secret":"***","app_id":"cli_a1"})"},
      {R"(body: "{\"app_id\":\"cli_a1\",\"app_secret\":\"Fs3cr3t\"}")",
       R"(body: "{\"app_id\":\"cli_a1\",\"app_secret\":\"***\"}")"},
      {"{ appId: 'cli_a1', appSecret: 'Fs3cr3t' }", "{ appId: 'cli_a1', appSecret: '***' }"},
      {"OPENAI_API_KEY=abc123 PORT=18789", "OPENAI_API_KEY=*** PORT=18789"},
      // plainly not secret
      {"https://api.openai.com/v1", nullptr},
      {"https://example.com/docs/page?model=gpt-4o&page=2#top", nullptr},
      {"http://127.0.0.1:18789/?session=main", nullptr},
      {"gpt-4o", nullptr},
      {"anthropic/claude-opus-4-5", nullptr},
      {"claude-sonnet-4-5-20250929", nullptr},
      {"openrouter/anthropic/claude-opus-4-5", nullptr},
      {"moonshot-v1-128k", nullptr},
      {"task-manager desk-top skeleton", nullptr},
      {"use a Bearer token for the API", nullptr},
      {"\"maxTokens\": 8192, \"contextWindow\": 200000", nullptr},
      {"max_tokens: 4096", nullptr},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", nullptr},
      {"2026-03-14T10:00:00.000Z [gateway] listening on ws://127.0.0.1:18789 (PID 4242)", nullptr},
      {"12:30:45 error 404: not found", nullptr},
      {"user@example.com wrote", nullptr},
      {"sk-short", nullptr},
      {"AUTHOR=Ann Lee", nullptr},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    mask_secrets_in(text);
    EXPECT_EQ(text, c.shown != nullptr ? c.shown : c.text) << c.text;
  }
}

TEST(Secrets, NamesThatNameASecret) {
  for (const char* name : {"apiKey", "GH_TOKEN", "GH_AUTH", "authHeader", "SESSION_COOKIE", "PRIVATE_PEM", "SSH_PEM",
                           "db_password", "passphrase", "app_secret", "SLACK_WEBHOOK", "Authorization", "private"}) {
    EXPECT_TRUE(names_secret(name)) << name;
  }
  for (const char* name : {"REGION", "AUTHOR", "author_name", "model", "baseUrl", "X_HEADER", "OPENAI", "COUNT",
                           "session_id", "temperature"}) {
    EXPECT_FALSE(names_secret(name)) << name;
  }
  // A section named by a whole word is judged member by member.
  EXPECT_FALSE(names_secret_section("auth"));
  EXPECT_TRUE(names_secret_section("secrets"));
  EXPECT_TRUE(names_secret_section("credentials"));
}

}  // namespace
}  // namespace tarnwick
