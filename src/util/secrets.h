#pragma once
// What this program treats as a secret: the one rule behind every value shown
// masked ("***") to the page or kept out of a log line, whatever the area. A
// secret is known by its name or, inside any text, by its shape.
#include <string>
#include <string_view>

namespace tarnwick {

// What stands in for a secret value.
inline constexpr std::string_view k_masked = "***";

// Whether a member or variable name names a secret: it holds (letters compared
// without regard to case) "key", "token", "secret", "pass" (password,
// passphrase), "pwd", "credential", "authorization", "bearer", "webhook" (a
// webhook's address is its credential) or "cookie", or one of its words
// ("GH_AUTH", "authHeader", "PRIVATE_PEM") is "auth", "pem" or "private".
bool names_secret(std::string_view name);

// Whether a member that holds an object names all of it secret ("secrets",
// "credentials"): the words within names of `names_secret`, not its whole-word
// ones (OpenClaw's "auth" holds its mode beside its token, each member judged
// by its own name).
bool names_secret_section(std::string_view name);

// The secrets inside a text that is not itself one, each replaced by "***":
// - the credentials of URLs that carry them ("scheme://user:pass@host" keeps
//   its host);
// - a value beside a name that names a secret: "name=value" (a URL's query
//   "?api_key=...", an env line), and a quoted value after a name and a colon
//   ("\"app_secret\":\"...\"", "appSecret: '...'");
// - the value after "Bearer";
// - the body of a private key block ("-----BEGIN ... PRIVATE KEY-----");
// - the tokens of messaging webhooks and bots inside a URL's path (Slack's
//   "hooks.slack.com/services/...", Discord's "/api/webhooks/...", Feishu's and
//   Lark's "/bot/v2/hook/...", Telegram's "bot123456:...");
// - a word of the shape of the common vendors' keys: "sk-", "ghp_",
//   "github_pat_", "xoxb-", "AKIA", "AIza", "glpat-", "hf_", a JSON Web Token,
//   ... followed by enough key characters.
// Ordinary addresses, model ids ("gpt-4o", "anthropic/claude-opus-4-5") and
// words are left as they are.
void mask_secrets_in(std::string& text);

// A value as shown beside a name: "***" when the name names a secret, else the
// value with the secrets inside it masked.
std::string shown_value(std::string_view name, std::string_view value);

}  // namespace tarnwick
