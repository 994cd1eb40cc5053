#pragma once
// What one agent turn tried: OpenClaw's agent goes through the primary model
// and then its fallbacks, retrying each, and records every failed try in the
// session's transcript (an assistant message with `stopReason` "error" and
// its `errorMessage`). Read back, that is one line per model for the user.
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::diagnostics {

// Why a try failed, as far as its message tells.
enum class FailureKind { timed_out, refused, unauthorized, other };
FailureKind failure_kind(std::string_view error);
std::string_view failure_kind_name(FailureKind kind);  // "timeout", "refused", "unauthorized", "other"

struct ModelAttempt {
  std::string model;  // "provider/model", or "" when the transcript does not name it
  bool answered = false;
  std::string error;  // the last try's message when it did not answer
  FailureKind kind = FailureKind::other;
  int tries = 0;
  bool operator==(const ModelAttempt&) const = default;
};
Json to_json(const ModelAttempt& attempt);

// The models of a transcript's turns in the order they were tried, the tries
// of one model in a row counted together; lines that are not JSON records are
// passed over.
std::vector<ModelAttempt> model_attempts(std::string_view transcript);

}  // namespace tarnwick::diagnostics
