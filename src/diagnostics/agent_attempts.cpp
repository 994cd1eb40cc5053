/*
 * Sorts a failed try's message into a kind, and turns a transcript's JSON lines into one entry per
 * run of tries of the same model. model_attempts keeps only assistant message records and names
 * each by provider and model. It adds to the last entry while the model repeats and has not yet
 * answered, and the last try decides the outcome. to_json shows error and reason only for an entry
 * that did not answer.
 */
#include "diagnostics/agent_attempts.h"

#include <optional>

#include "config/document.h"
#include "util/json_member.h"
#include "util/json_read.h"
#include "util/text.h"

namespace tarnwick::diagnostics {

using config::Document;

FailureKind failure_kind(std::string_view error) {
  const std::string text = lower_ascii(error);
  const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  // Checks run in this order, so a text holding both "timeout" and "401" counts as timed_out.
  if (has("timed out") || has("timeout") || has("etimedout")) return FailureKind::timed_out;
  if (has("401") || has("403") || has("unauthorized") || has("forbidden") || has("api key") || has("api_key")) {
    return FailureKind::unauthorized;
  }
  // The OpenAI client says "Connection error." for a port nothing listens on.
  if (has("refused") || has("connection error") || has("enotfound") || has("econnreset") || has("fetch failed")) {
    return FailureKind::refused;
  }
  // A text such as "400 model not found" has no "enotfound" in it, so it lands here as other.
  return FailureKind::other;
}

std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::timed_out:
      return "timeout";
    case FailureKind::refused:
      return "refused";
    case FailureKind::unauthorized:
      return "unauthorized";
    case FailureKind::other:
      break;
  }
  return "other";
}

Json to_json(const ModelAttempt& a) {
  return Json{{"model", a.model},
              {"answered", a.answered},
              {"error", a.answered ? Json(nullptr) : Json(a.error)},
              {"reason", a.answered ? Json(nullptr) : Json(std::string(failure_kind_name(a.kind)))},
              {"tries", a.tries}};
}

std::vector<ModelAttempt> model_attempts(std::string_view transcript) {
  std::vector<ModelAttempt> out;
  for (const auto line : split_lines(transcript)) {
    const auto parsed = try_parse_json<Document>(line);
    if (!parsed || !parsed->is_object() || text_member(*parsed, "type") != "message") continue;
    const Document* message = find_member(*parsed, "message");
    if (message == nullptr || !message->is_object() || text_member(*message, "role") != "assistant") continue;
    const auto provider = text_member(*message, "provider");
    const auto model = text_member(*message, "model");
    // Example: provider "openai" with model "m1" gives "openai/m1". Without a provider the name is
    // the bare model, and without a model it is "" even when a provider is given.
    std::string name = provider && model ? *provider + "/" + *model : model.value_or("");
    const auto stop = text_member(*message, "stopReason");
    const bool failed = stop == "error" || stop == "aborted";
    // A new entry starts on the first record, on a change of model, or after the last entry
    // answered. Four failed tries of openai/m1 make one entry with tries 4, while the same model
    // answering twice makes two entries.
    if (out.empty() || out.back().model != name || out.back().answered) {
      out.push_back({std::move(name), false, {}, FailureKind::other, 0});
    }
    ModelAttempt& attempt = out.back();
    ++attempt.tries;
    // An earlier failed try's error stays in the entry after a later try answers, and to_json
    // hides it once answered.
    attempt.answered = !failed;
    if (failed) {
      attempt.error = text_member(*message, "errorMessage").value_or("stopReason: " + *stop);
      // An aborted turn is one the agent's own time limit ended.
      attempt.kind = stop == "aborted" ? FailureKind::timed_out : failure_kind(attempt.error);
    }
  }
  return out;
}

}  // namespace tarnwick::diagnostics
