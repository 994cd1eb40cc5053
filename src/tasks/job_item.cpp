/*
 * Turns the job records built in memory into JSON: each variant writes its own `kind` tag and the
 * fields of the alternative it holds, and the job writes its own members and nests the schedule
 * and payload objects.
 */
#include "tasks/job_item.h"

#include <type_traits>

namespace tarnwick::tasks {
namespace {

// Writes the member only when the optional holds a value, so an unset field is left out of the
// object rather than written as null.
template <typename T>
void put(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

}  // namespace

std::string_view CronSchedule::kind() const {
  if (std::holds_alternative<Cron>(when)) return "cron";
  if (std::holds_alternative<Every>(when)) return "every";
  // A variant that holds neither Cron nor Every holds At, its only third alternative.
  return "at";
}

Json CronSchedule::to_json() const {
  Json out = {{"kind", std::string(kind())}};
  std::visit(
      [&](const auto& w) {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, Cron>) {
          out["expr"] = w.expr;
          put(out, "tz", w.tz);
        } else if constexpr (std::is_same_v<W, Every>) {
          out["everyMs"] = w.every_ms;
          put(out, "anchorMs", w.anchor_ms);
        } else {
          out["at"] = w.at;
        }
      },
      when);
  return out;
}

Json CronPayload::to_json() const {
  if (const auto* event = std::get_if<SystemEvent>(&what)) return Json{{"kind", "systemEvent"}, {"text", event->text}};
  const auto& turn = std::get<AgentTurn>(what);
  Json out = {{"kind", "agentTurn"}, {"message", turn.message}};
  put(out, "agentId", turn.agent_id);
  return out;
}

Json JobItem::to_json() const {
  Json out = {{"id", id}};
  put(out, "name", name);
  put(out, "description", description);
  put(out, "agentId", agent_id);
  // `enabled`, `schedule` and `payload` are always written; every other member only when it is
  // set.
  out["enabled"] = enabled;
  put(out, "createdAtMs", created_at_ms);
  put(out, "updatedAtMs", updated_at_ms);
  out["schedule"] = schedule.to_json();
  put(out, "sessionTarget", session_target);
  put(out, "wakeMode", wake_mode);
  out["payload"] = payload.to_json();
  put(out, "delivery", delivery);
  put(out, "state", state);
  put(out, "deleteAfterRun", delete_after_run);
  return out;
}

}  // namespace tarnwick::tasks
