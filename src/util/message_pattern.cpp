#include "util/message_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {
namespace {

// The matcher's own limits count afresh at every starting position, so a
// pattern that backtracks over the rest of the message from each of them costs
// the square of its length however low they are set. Every item of the pattern
// therefore reports to a callout that counts the steps of the whole search, the
// characters that a repeat runs over between two items included, and stops it
// once the budget is spent. A few steps per byte let any pattern that reads the
// message once through ("(a|b)+c" takes three and a half) finish on the longest
// message; what goes back over the message again runs out: a message of 20,000
// bytes gets 210,000 steps (bench/log_filter_bench.cpp measures what that
// costs).
constexpr std::size_t k_base_steps = 50'000;
constexpr std::size_t k_steps_per_byte = 8;
constexpr std::uint32_t k_heap_limit_kib = 64 * 1024;

struct Steps {
  std::size_t taken = 0;
  std::size_t budget = 0;
  std::size_t position = 0;
};

int count_step(pcre2_callout_block* block, void* data) {
  auto* steps = static_cast<Steps*>(data);
  const std::size_t now = block->current_position;
  steps->taken += 1 + (now > steps->position ? now - steps->position : steps->position - now);
  steps->position = now;
  return steps->taken > steps->budget ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

std::size_t MessagePattern::step_budget(std::size_t size) { return k_base_steps + k_steps_per_byte * size; }

std::expected<MessagePattern, std::string> MessagePattern::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_AUTO_CALLOUT, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(error, text, sizeof text);
    return std::unexpected(fmt::format("{} at offset {}", reinterpret_cast<const char*>(text), offset));
  }
  MessagePattern p;
  p.m_code = std::shared_ptr<pcre2_code>(code, pcre2_code_free);
  return p;
}

MessagePattern::Outcome MessagePattern::search(std::string_view text) const {
  if (!m_code) return Outcome::absent;
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context(pcre2_match_context_create(nullptr),
                                                                                    pcre2_match_context_free);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(pcre2_match_data_create(1, nullptr),
                                                                           pcre2_match_data_free);
  if (!context || !data) return Outcome::absent;
  Steps steps;
  steps.budget = step_budget(text.size());
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(steps.budget, UINT32_MAX));
  pcre2_set_match_limit(context.get(), limit);
  pcre2_set_depth_limit(context.get(), limit);
  pcre2_set_heap_limit(context.get(), k_heap_limit_kib);
  pcre2_set_callout(context.get(), count_step, &steps);
  const int rc = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                             context.get());
  if (rc >= 0) return Outcome::found;
  if (rc == PCRE2_ERROR_NOMATCH) return Outcome::absent;
  return Outcome::too_costly;
}

}  // namespace tarnwick
