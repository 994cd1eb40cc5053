#include "util/secrets.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "util/text.h"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 10> k_secret_words{"key",        "token",         "secret", "pass",    "pwd",
                                                          "credential", "authorization", "bearer", "webhook", "cookie"};
// Words that name a secret only as a whole word of the name ("GH_AUTH", not "AUTHOR").
constexpr std::array<std::string_view, 3> k_secret_name_words{"auth", "pem", "private"};

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; }
bool is_key_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }
// Where a bare value ends: white space, a quote, or what separates it from what follows.
bool ends_bare_value(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("\"'&#,;)]}<>|`").find(c) != std::string_view::npos;
}
// Where an address ends.
bool ends_url(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("\"'<>`").find(c) != std::string_view::npos;
}

// Replaces s[from, to) by the mask when it is not empty; answers where the text after it now starts.
std::size_t mask_range(std::string& s, std::size_t from, std::size_t to) {
  if (to <= from) return from;
  s.replace(from, to - from, k_masked);
  return from + k_masked.size();
}

std::size_t find_no_case(std::string_view s, std::string_view what, std::size_t from) {
  const auto it =
      std::search(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())), s.end(), what.begin(), what.end(),
                  [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                  });
  return it == s.end() ? std::string_view::npos : static_cast<std::size_t>(it - s.begin());
}

// The words of a name: split at what is not a letter or digit and where a
// lower-case letter meets an upper-case one.
bool has_secret_name_word(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && !is_alnum(name[i])) ++i;
    const std::size_t start = i;
    while (i < name.size() && is_alnum(name[i])) {
      ++i;
      if (i < name.size() && std::islower(static_cast<unsigned char>(name[i - 1])) != 0 &&
          std::isupper(static_cast<unsigned char>(name[i])) != 0) {
        break;
      }
    }
    if (i == start) continue;
    const std::string word = lower_ascii(name.substr(start, i - start));
    if (std::ranges::find(k_secret_name_words, word) != k_secret_name_words.end()) return true;
  }
  return false;
}

// "scheme://user:pass@host" keeps its scheme and host.
void mask_url_credentials(std::string& s) {
  std::size_t from = 0;
  while ((from = s.find("://", from)) != std::string::npos) {
    const std::size_t start = from + 3;
    std::size_t end = start;
    while (end < s.size() && !ends_url(s[end]) && std::string_view("/?#").find(s[end]) == std::string_view::npos) ++end;
    const std::size_t at = s.rfind('@', end == 0 ? 0 : end - 1);
    from = (at != std::string::npos && at >= start && at < end) ? mask_range(s, start, at) + 1 : start;
  }
}

// The value after a name that names a secret: "name=value", "name": "value", name: 'value'.
void mask_named_values(std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_name_char(s[i]) || (i > 0 && is_name_char(s[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t name_end = i;
    while (name_end < s.size() && is_name_char(s[name_end])) ++name_end;
    const std::string_view name = std::string_view(s).substr(i, name_end - i);
    std::size_t at = name_end;
    const bool quoted_name = at < s.size() && (s[at] == '"' || s[at] == '\'') && i > 0 && s[i - 1] == s[at];
    if (quoted_name) ++at;
    if (at < s.size() && s[at] == '\\' && at + 1 < s.size() && s[at + 1] == '"') at += 2;  // an escaped "name\"
    while (at < s.size() && s[at] == ' ') ++at;
    if (at >= s.size() || (s[at] != '=' && s[at] != ':') || !names_secret(name)) {
      i = name_end;
      continue;
    }
    const bool equals = s[at] == '=';
    ++at;
    while (at < s.size() && s[at] == ' ') ++at;
    std::size_t value_start = at;
    // A quoted value, "\"...\"" inside an escaped dump included.
    std::string_view quote;
    if (s.compare(at, 2, "\\\"") == 0) {
      quote = "\\\"";
    } else if (at < s.size() && (s[at] == '"' || s[at] == '\'')) {
      quote = std::string_view(s).substr(at, 1);
    }
    if (!quote.empty()) {
      value_start = at + quote.size();
      std::size_t end = value_start;
      while (end < s.size() && s.compare(end, quote.size(), quote) != 0)
        end += (quote.size() == 1 && s[end] == '\\') ? 2 : 1;
      i = mask_range(s, value_start, std::min(end, s.size()));
      continue;
    }
    if (!equals) {  // "max_tokens: 4096" is a count, not a secret
      i = name_end;
      continue;
    }
    std::size_t end = value_start;
    while (end < s.size() && !ends_bare_value(s[end])) ++end;
    i = mask_range(s, value_start, end);
  }
}

// "Bearer <token>": a token, not a word of a sentence ("a Bearer token").
void mask_bearer_values(std::string& s) {
  std::size_t from = 0;
  while ((from = find_no_case(s, "bearer", from)) != std::string::npos) {
    std::size_t at = from + 6;
    if (from > 0 && is_alnum(s[from - 1])) {
      from = at;
      continue;
    }
    if (at >= s.size() || s[at] != ' ') {
      from = at;
      continue;
    }
    while (at < s.size() && s[at] == ' ') ++at;
    std::size_t end = at;
    while (end < s.size() && !ends_bare_value(s[end])) ++end;
    const std::string_view token = std::string_view(s).substr(at, end - at);
    const bool word =
        std::ranges::all_of(token, [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
    from = (token.size() >= 8 && !word) || token == k_masked ? mask_range(s, at, end) : end;
  }
}

// "-----BEGIN RSA PRIVATE KEY-----<body>-----END RSA PRIVATE KEY-----" keeps its two lines.
void mask_private_keys(std::string& s) {
  std::size_t from = 0;
  while ((from = s.find("-----BEGIN ", from)) != std::string::npos) {
    const std::size_t label_end = s.find("-----", from + 11);
    if (label_end == std::string::npos) return;
    const std::size_t body = label_end + 5;
    if (std::string_view(s).substr(from, body - from).find("PRIVATE KEY") == std::string_view::npos) {
      from = body;
      continue;
    }
    const std::size_t end = std::min(s.find("-----END ", body), s.size());
    from = mask_range(s, body, end);
  }
}

// The secret part of a messaging service's webhook or bot address.
void mask_url_path_tokens(std::string& s) {
  constexpr std::array<std::string_view, 3> k_markers{"hooks.slack.com/services/", "/api/webhooks/", "/bot/v2/hook/"};
  for (const auto marker : k_markers) {
    std::size_t from = 0;
    while ((from = find_no_case(s, marker, from)) != std::string::npos) {
      const std::size_t start = from + marker.size();
      std::size_t end = start;
      while (end < s.size() && !ends_url(s[end]) && s[end] != '?' && s[end] != '#') ++end;
      from = std::string_view(s).substr(start, end - start) == k_masked ? end : mask_range(s, start, end);
    }
  }
  // A Telegram bot token: digits, ":" and some thirty key characters ("/bot123456:AA.../sendMessage").
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i])) ||
        (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))) {
      continue;
    }
    if (i > 0 && is_alnum(s[i - 1]) && !(i >= 3 && lower_ascii(s.substr(i - 3, 3)) == "bot")) continue;
    std::size_t colon = i;
    while (colon < s.size() && std::isdigit(static_cast<unsigned char>(s[colon]))) ++colon;
    if (colon - i < 6 || colon >= s.size() || s[colon] != ':') continue;
    std::size_t end = colon + 1;
    while (end < s.size() && is_key_char(s[end])) ++end;
    if (end - colon - 1 >= 30) i = mask_range(s, i, end) - 1;
  }
}

struct KeyShape {
  std::string_view prefix;
  std::size_t min_rest;  // key characters after the prefix
};

// The prefixes of the common vendors' keys.
constexpr std::array<KeyShape, 22> k_key_shapes{{
    {"sk-", 16},   {"sk_live_", 16}, {"sk_test_", 16}, {"rk_live_", 16},    {"ghp_", 20},   {"gho_", 20},
    {"ghu_", 20},  {"ghs_", 20},     {"ghr_", 20},     {"github_pat_", 20}, {"glpat-", 16}, {"xoxb-", 10},
    {"xoxp-", 10}, {"xoxa-", 10},    {"xoxr-", 10},    {"xapp-", 10},       {"AKIA", 16},   {"AIza", 30},
    {"hf_", 20},   {"gsk_", 20},     {"xai-", 20},     {"pplx-", 20},
}};

bool is_jwt(std::string_view word) {
  if (!word.starts_with("eyJ")) return false;
  const auto dot = word.find('.');
  return dot != std::string_view::npos && dot >= 10 && word.substr(dot + 1).starts_with("eyJ");
}

void mask_key_shapes(std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_key_char(s[i]) || (i > 0 && (is_key_char(s[i - 1]) || s[i - 1] == '.'))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && (is_key_char(s[end]) || s[end] == '.')) ++end;
    const std::string_view word = std::string_view(s).substr(i, end - i);
    const bool key = is_jwt(word) || std::ranges::any_of(k_key_shapes, [&](const KeyShape& shape) {
                       if (!word.starts_with(shape.prefix)) return false;
                       const std::string_view rest = word.substr(shape.prefix.size());
                       const std::size_t key_chars = static_cast<std::size_t>(std::ranges::count_if(rest, is_key_char));
                       return rest.find('.') == std::string_view::npos && key_chars >= shape.min_rest;
                     });
    i = key ? mask_range(s, i, end) : end;
  }
}

}  // namespace

bool names_secret_section(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return std::ranges::any_of(k_secret_words,
                             [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

bool names_secret(std::string_view name) { return names_secret_section(name) || has_secret_name_word(name); }

void mask_secrets_in(std::string& s) {
  mask_private_keys(s);
  mask_url_credentials(s);
  mask_url_path_tokens(s);
  mask_named_values(s);
  mask_bearer_values(s);
  mask_key_shapes(s);
}

std::string shown_value(std::string_view name, std::string_view value) {
  if (names_secret(name)) return std::string(k_masked);
  std::string shown(value);
  mask_secrets_in(shown);
  return shown;
}

}  // namespace tarnwick
