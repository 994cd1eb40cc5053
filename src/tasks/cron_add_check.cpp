/*
 * Checks a cron.add request before it is sent and returns the first fault as an English sentence,
 * or an empty string when there is none. cron_add_fault checks the job's name first. It then
 * checks every top-level member against a table of Rule entries through member_fault, then the
 * schedule, then the payload. Last, it works out the session target and checks the delivery
 * against that target. member_fault is the shared engine: each Rule pairs a member name with a
 * predicate and with the phrase shown when the predicate fails. The order of these checks decides
 * which fault is reported when several apply.
 */
#include "tasks/cron_add_check.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

#include "tasks/schedule_text.h"
#include "util/json_member.h"
#include "util/text.h"

namespace tarnwick::tasks {
namespace {

using Names = std::initializer_list<std::string_view>;

bool is_text(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

// Accepts only finite numbers with no fractional part that are at least `minimum`. For example,
// with minimum 1, 5.0 passes while 0.5 and 0 fail; NaN and infinities fail the isfinite test.
bool is_whole(const Json& v, double minimum) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d && d >= minimum;
}

bool is_one_of(const Json& v, Names names) {
  if (!v.is_string()) return false;
  for (const auto name : names) {
    if (v.get_ref<const std::string&>() == name) return true;
  }
  return false;
}

// The member's text; empty when it is missing or not a text.
std::string text_of(const Json& object, std::string_view key) { return text_member(object, key).value_or(""); }

// Checks the optional members of an object against their rules; the first
// fault names the member under `where`.
struct Rule {
  std::string_view name;
  bool (*ok)(const Json&);
  std::string_view wants;
};

// Walks the object's members, not the rules, so a rule whose member is absent is never applied.
// Callers check required members afterwards, for example with contains("everyMs"). A member with
// no matching rule is itself a fault, and the first failing member in iteration order decides the
// text.
std::string member_fault(const Json& object, std::string_view where, std::initializer_list<Rule> rules) {
  if (!object.is_object()) return fmt::format("its {} is not an object", where);
  for (const auto& [key, value] : object.items()) {
    const Rule* rule = nullptr;
    for (const auto& r : rules) {
      // The loop does not stop at a match, so if two rules shared a name the later one would win.
      if (r.name == key) rule = &r;
    }
    if (rule == nullptr) return fmt::format("its {} member \"{}\" is not one OpenClaw knows", where, quoted_value(key));
    if (!rule->ok(value)) return fmt::format("its {} member \"{}\" is not {}", where, key, rule->wants);
  }
  return {};
}

// A rule with an empty phrase either uses `any`, which never fails, or sits inside
// failure_destination or failure_alert, where only emptiness is tested; either way its phrase is
// never shown.
constexpr std::string_view k_text = "a text";
constexpr std::string_view k_filled = "a non-empty text";
constexpr std::string_view k_flag = "true or false";

bool any_text(const Json& v) { return v.is_string(); }
bool filled(const Json& v) { return is_text(v); }
bool flag(const Json& v) { return v.is_boolean(); }
bool count_from_0(const Json& v) { return is_whole(v, 0); }
bool count_from_1(const Json& v) { return is_whole(v, 1); }
bool texts(const Json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v) {
    if (!e.is_string()) return false;
  }
  return true;
}
bool text_or_null(const Json& v) { return v.is_null() || v.is_string(); }
// "true" and "false" as texts are read as the switch they name.
bool switch_value(const Json& v) {
  if (v.is_boolean()) return true;
  if (!v.is_string()) return false;
  const std::string t = lower_ascii(trimmed(v.get<std::string>()));
  return t == "true" || t == "false";
}
bool channel(const Json& v) { return is_text(v); }  // "last" or a channel's name
bool alert_mode(const Json& v) { return is_one_of(v, {"announce", "webhook"}); }
bool delivery_mode(const Json& v) { return is_one_of(v, {"none", "announce", "webhook"}); }
bool any(const Json&) { return true; }

bool web_address(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (s.size() > scheme.size() && s.compare(0, scheme.size(), scheme) == 0) return true;
  }
  return false;
}

std::string schedule_fault(const Json& schedule, std::int64_t now_ms) {
  if (!schedule.is_object()) return "it has no schedule";
  const std::string kind = text_of(schedule, "kind");
  if (kind == "at") {
    if (auto f = member_fault(schedule, "schedule", {{"kind", any, ""}, {"at", filled, k_filled}}); !f.empty())
      return f;
    const auto at = schedule.find("at");
    if (at == schedule.end()) return "its one-time schedule has no time";
    // `at` can be read as a string without a type check because member_fault has already run
    // `filled` on it, so it is a non-empty text.
    const auto ms = absolute_time_ms(at->get<std::string>());
    if (!ms) return fmt::format("its one-time time \"{}\" is not a time", quoted_value(at->get<std::string>()));
    // The accepted window runs from now_ms minus k_at_grace_ms to now_ms plus k_at_horizon_ms; a
    // time exactly on either edge passes.
    if (*ms < now_ms - k_at_grace_ms)
      return fmt::format("its one-time time {} has already passed", at->get<std::string>());
    if (*ms > now_ms + k_at_horizon_ms) {
      return fmt::format("its one-time time {} is more than ten years ahead", at->get<std::string>());
    }
    return {};
  }
  if (kind == "every") {
    if (auto f = member_fault(schedule, "schedule",
                              {{"kind", any, ""},
                               {"everyMs", count_from_1, "a positive whole number"},
                               {"anchorMs", count_from_0, "a whole number"}});
        !f.empty()) {
      return f;
    }
    // member_fault accepts a missing member, so a missing everyMs is caught here, with the same
    // wording as a wrong one.
    if (!schedule.contains("everyMs")) return "its interval (everyMs) is not a positive whole number";
    return {};
  }
  if (kind == "cron") {
    if (auto f = member_fault(schedule, "schedule",
                              {{"kind", any, ""},
                               {"expr", filled, k_filled},
                               {"tz", any_text, k_text},
                               {"staggerMs", count_from_0, "a whole number"}});
        !f.empty()) {
      return f;
    }
    if (!schedule.contains("expr")) return "its cron schedule has no expression";
    const std::string expr = schedule["expr"].get<std::string>();
    auto parsed = parse_schedule_text(expr, "", 0, &machine_zone_offset);
    // The text must parse and must also come out as a cron schedule, because parse_schedule_text
    // may read it as some other kind.
    if (!parsed || parsed->kind() != "cron") return "its cron expression \"" + quoted_value(expr) + "\" is not valid";
    return {};
  }
  // Also reached when kind is missing or not a text, since text_of then gives "", which yields the
  // message with an empty kind.
  return fmt::format("its schedule kind \"{}\" is not one OpenClaw runs", quoted_value(kind));
}

std::string payload_fault(const Json& payload) {
  if (!payload.is_object()) return "it has no payload";
  const std::string kind = text_of(payload, "kind");
  if (kind == "systemEvent") {
    if (auto f = member_fault(payload, "payload", {{"kind", any, ""}, {"text", filled, k_filled}}); !f.empty())
      return f;
    if (!payload.contains("text")) return "its payload has no text";
    return {};
  }
  if (kind == "agentTurn") {
    if (auto f = member_fault(payload, "payload",
                              {{"kind", any, ""},
                               {"message", filled, k_filled},
                               // OpenClaw drops these when they are of another type.
                               {"model", any, ""},
                               {"thinking", any, ""},
                               {"timeoutSeconds", any, ""},
                               {"allowUnsafeExternalContent", any, ""},
                               {"provider", any, ""},
                               {"fallbacks", texts, "a list of texts"},
                               {"lightContext", flag, k_flag},
                               {"deliver", flag, k_flag},
                               {"channel", any_text, k_text},
                               {"to", any_text, k_text},
                               {"bestEffortDeliver", flag, k_flag}});
        !f.empty()) {
      return f;
    }
    // A missing agent-turn message gets the same "has no text" wording as a missing system-event
    // text.
    if (!payload.contains("message")) return "its payload has no text";
    return {};
  }
  return fmt::format("its payload kind \"{}\" is unknown", quoted_value(kind));
}

// Used as a Rule predicate, so it folds member_fault's verdict into a bool. A non-object fails,
// and the empty `where` and phrases never reach a reply.
bool failure_destination(const Json& v) {
  return member_fault(
             v, "",
             {{"channel", channel, ""}, {"to", any_text, ""}, {"accountId", filled, ""}, {"mode", alert_mode, ""}})
      .empty();
}

std::string delivery_fault(const Json& delivery, const std::string& target) {
  if (auto f = member_fault(delivery, "delivery",
                            {{"mode", delivery_mode, "\"none\", \"announce\" or \"webhook\""},
                             {"channel", any_text, k_text},
                             {"accountId", any, ""},
                             {"bestEffort", flag, k_flag},
                             {"failureDestination", failure_destination, "a failure destination OpenClaw reads"},
                             {"to", any_text, k_text}});
      !f.empty()) {
    return f;
  }
  const std::string mode = text_of(delivery, "mode");
  if (mode.empty()) return "its delivery has no mode";
  // value("to", Json()) yields null when `to` is absent, and web_address rejects null, so a
  // webhook without an address fails here.
  if (mode == "webhook" && !web_address(delivery.value("to", Json()))) {
    return "its webhook delivery has no http(s) address to send to";
  }
  // `target` is the already-resolved session (main or isolated), so an announce delivery is
  // accepted only for isolated runs.
  if (mode == "announce" && target != "isolated") return "it announces its result from the main session";
  if (const auto dest = delivery.find("failureDestination"); dest != delivery.end()) {
    // In the main session, only a webhook delivery may carry a failure destination.
    if (target == "main" && mode != "webhook") return "it has a failure destination in the main session";
    if (text_of(*dest, "mode") == "webhook" && !web_address(dest->value("to", Json()))) {
      return "its failure destination has no http(s) address to send to";
    }
  }
  return {};
}

bool failure_alert(const Json& v) {
  // As a boolean, only false is accepted, turning alerts off; true is refused. An object is
  // checked member by member.
  if (v.is_boolean()) return !v.get<bool>();
  return member_fault(v, "",
                      {{"after", count_from_1, ""},
                       {"channel", channel, ""},
                       {"to", any_text, ""},
                       {"cooldownMs", count_from_0, ""},
                       {"mode", alert_mode, ""},
                       {"accountId", filled, ""}})
      .empty();
}

}  // namespace

std::string cron_add_fault(const Json& params, std::int64_t now_ms) {
  if (!params.is_object()) return "it is not an object";
  // Checked before member_fault, so a job without a usable name always reports "it has no name"
  // rather than any other fault.
  if (const auto name = params.find("name"); name == params.end() || !is_text(*name)) return "it has no name";
  if (auto f = member_fault(params, "job",
                            {{"name", any, ""},
                             {"agentId", text_or_null, "an agent's name"},
                             {"sessionKey", text_or_null, "a session's key"},
                             {"description", any_text, k_text},
                             {"enabled", switch_value, k_flag},
                             {"deleteAfterRun", flag, k_flag},
                             {"schedule", any, ""},
                             {"payload", any, ""},
                             {"delivery", any, ""},
                             {"failureAlert", failure_alert, "false or an alert OpenClaw reads"},
                             // OpenClaw replaces what it does not read here by its default
                             // and moves or drops the older members beside the payload.
                             {"sessionTarget", any, ""},
                             {"wakeMode", any, ""},
                             {"isolation", any, ""},
                             {"model", any, ""},
                             {"thinking", any, ""},
                             {"timeoutSeconds", any, ""},
                             {"allowUnsafeExternalContent", any, ""},
                             {"message", any, ""},
                             {"text", any, ""},
                             {"deliver", any, ""},
                             {"channel", any, ""},
                             {"to", any, ""},
                             {"bestEffortDeliver", any, ""},
                             {"provider", any, ""}});
      !f.empty()) {
    return f;
  }
  // value(..., Json()) passes null for a missing schedule, which schedule_fault reports as having
  // no schedule; the payload is handled the same way below.
  if (auto f = schedule_fault(params.value("schedule", Json()), now_ms); !f.empty()) return f;
  const Json payload = params.value("payload", Json());
  if (auto f = payload_fault(payload); !f.empty()) return f;
  // Without a target OpenClaw takes the payload's own session.
  const std::string kind = text_of(payload, "kind");
  std::string target = lower_ascii(trimmed(text_of(params, "sessionTarget")));
  // Example: sessionTarget " Main " becomes "main"; an absent or unknown target with an agentTurn
  // payload becomes "isolated". The two checks below can therefore only fail when an explicit
  // target disagrees with the payload kind.
  if (target != "main" && target != "isolated") target = kind == "systemEvent" ? "main" : "isolated";
  if (target == "main" && kind != "systemEvent") return "it runs an agent turn in the main session";
  if (target == "isolated" && kind != "agentTurn") return "it sends a system event to an isolated session";
  if (const auto delivery = params.find("delivery"); delivery != params.end()) {
    if (auto f = delivery_fault(*delivery, target); !f.empty()) return f;
  }
  return {};
}

}  // namespace tarnwick::tasks
