#pragma once
// What this program treats as a secret: the one rule behind every value shown
// masked ("***") to the page or kept out of a log line, whatever the area.
#include <string>
#include <string_view>

namespace tarnwick {

// What stands in for a secret value.
inline constexpr std::string_view k_masked = "***";

// Whether a member or variable name names a secret: it holds (letters compared
// without regard to case) "key", "token", "secret", "pass" (password,
// passphrase), "pwd", "credential", "authorization", "bearer" or "webhook" (a
// webhook's address is its credential).
bool names_secret(std::string_view name);

// The secrets inside a text that is not itself one: the credentials of URLs
// that carry them ("scheme://user:pass@host" keeps its host) and the values of
// query parameters whose names name a secret ("?token=..."), as "***".
void mask_url_secrets(std::string& text);

// A value as shown beside a name: "***" when the name names a secret, else the
// value with the secrets inside it masked.
std::string shown_value(std::string_view name, std::string_view value);

}  // namespace tarnwick
