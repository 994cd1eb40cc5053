#include "util/secrets.h"

#include <algorithm>
#include <array>

#include "util/text.h"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 9> k_secret_words{"key",        "token",         "secret", "pass",   "pwd",
                                                         "credential", "authorization", "bearer", "webhook"};

// "...?token=abc&x=1" keeps the names of its query and the values that name no secret.
void mask_query_secrets(std::string& s) {
  std::size_t at = s.find('?');
  while (at != std::string::npos && at < s.size()) {
    const std::size_t name_start = at + 1;
    const std::size_t end = std::min(s.find_first_of("&#", name_start), s.size());
    const std::size_t equals = s.find('=', name_start);
    if (equals != std::string::npos && equals < end &&
        names_secret(std::string_view(s).substr(name_start, equals - name_start)) && end > equals + 1) {
      s.replace(equals + 1, end - equals - 1, k_masked);
    }
    at = s.find_first_of("&#", name_start);
    if (at != std::string::npos && s[at] == '#') break;
  }
}

}  // namespace

bool names_secret(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return std::any_of(k_secret_words.begin(), k_secret_words.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

void mask_url_secrets(std::string& s) {
  mask_query_secrets(s);
  std::size_t from = 0;
  while ((from = s.find("://", from)) != std::string::npos) {
    const std::size_t start = from + 3;
    const std::size_t end = std::min(s.find_first_of("/?#", start), s.size());
    const std::size_t at = s.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
      s.replace(start, at - start, k_masked);
      from = start + k_masked.size() + 1;
    } else {
      from = start;
    }
  }
}

std::string shown_value(std::string_view name, std::string_view value) {
  if (names_secret(name)) return std::string(k_masked);
  std::string shown(value);
  mask_url_secrets(shown);
  return shown;
}

}  // namespace tarnwick
