#include "util/message_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include <cstdint>

namespace tarnwick {
namespace {

// About a hundred milliseconds of backtracking at the most, in 64 MiB of heap
// (a group repeated over a message of 200,000 characters needs some 25 MiB).
constexpr std::uint32_t k_match_limit = 10'000'000;
constexpr std::uint32_t k_heap_limit_kib = 64 * 1024;

pcre2_match_context* limits() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, k_match_limit);
    pcre2_set_heap_limit(c, k_heap_limit_kib);
    return c;
  }();
  return context;
}

}  // namespace

std::expected<MessagePattern, std::string> MessagePattern::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(error, text, sizeof text);
    return std::unexpected(fmt::format("{} at offset {}", reinterpret_cast<const char*>(text), offset));
  }
  MessagePattern p;
  p.m_code = std::shared_ptr<pcre2_code>(code, pcre2_code_free);
  return p;
}

bool MessagePattern::found_in(std::string_view text) const {
  if (!m_code) return false;
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  if (data == nullptr) return false;
  const int rc = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, limits());
  pcre2_match_data_free(data);
  return rc >= 0;
}

}  // namespace tarnwick
