#pragma once
// The schedule a user types, in the three forms OpenClaw runs: a cron
// expression (five fields, or six with seconds first), "every <duration>"
// ("every 10m", "every 1h30m", "every 60000ms") and "at <time>" (an ISO date or
// date-time, a time without offset being UTC as OpenClaw reads it, or
// "+<duration>" from now). The same texts the task view shows, so a shown
// schedule reads back as the schedule it came from.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/job_item.h"

namespace tarnwick::tasks {

// Why a text is not a schedule: a code the page words in the user's language,
// the field and value it concerns, and an English sentence for the log.
struct ScheduleError {
  std::string code;   // "empty", "field_count", "field", "duration", "time", "past", "too_far", "no_next"
  std::string field;  // "second", "minute", "hour", "day", "month", "weekday" (code "field")
  std::string value;  // the part that was not understood
  std::string message;
};

// Seconds east of UTC that the zone has at a UTC instant (in seconds).
using ZoneOffset = std::function<std::int64_t(std::int64_t)>;

// The OpenClaw schedule for the text: a cron expression in `zone`, an interval
// anchored at `now_ms`, or one time (ISO text in UTC). `offset` reads an "at"
// time written with a blank and no offset as local time.
std::expected<CronSchedule, ScheduleError> parse_schedule_text(std::string_view text, std::string_view zone,
                                                               std::int64_t now_ms, const ZoneOffset& offset);

// The next `count` run times (ms since the epoch, after `now_ms`) of a schedule
// made by parse_schedule_text, cron fields read in the zone `offset` describes.
// An error "no_next" for a cron expression that never matches a real date.
std::expected<std::vector<std::int64_t>, ScheduleError> next_run_times(const CronSchedule& schedule,
                                                                       std::int64_t now_ms, std::size_t count,
                                                                       const ZoneOffset& offset);

// The one check of a typed schedule, that of `validate_cron_expression` and of
// every change that stores one (both routes): it reads as a schedule and it
// has a next run.
std::expected<CronSchedule, ScheduleError> checked_schedule(std::string_view text, std::string_view zone,
                                                            std::int64_t now_ms, const ZoneOffset& offset);
// The refusal of a change whose schedule fails that check.
std::string schedule_refusal(const ScheduleError& error);

// OpenClaw's limits for a one-time run's time: at most this long ago, and at
// most this far ahead (ten years of 365.25 days).
inline constexpr std::int64_t k_at_grace_ms = 60'000;
inline constexpr std::int64_t k_at_horizon_ms = 315'576'000'000;

// A stored one-time time as OpenClaw reads it (ms since the epoch): whole
// milliseconds, or an ISO date or date-time (UTC without an offset; local time
// when a blank stands between date and time). Nothing for anything else.
std::optional<std::int64_t> absolute_time_ms(std::string_view text);

// A duration as OpenClaw's CLI reads it: "90", "1.5s", "20m", "1h30m" (ms when no unit).
std::expected<std::int64_t, std::string> parse_duration_ms(std::string_view text);

}  // namespace tarnwick::tasks

namespace tarnwick::tasks {

// The machine's zone, as the platform tells it.
std::int64_t machine_zone_offset(std::int64_t unix_seconds);

// The schedule stored for a typed text that passed `checked_schedule` (a text
// no form reads gives a cron schedule holding it as typed).
CronSchedule schedule_for_text(std::string_view text, std::string_view zone, std::int64_t now_ms);

// The `openclaw cron add|edit` options for a schedule: --cron/--tz, --every or
// --at, each value joined to its option so that none reads as another option.
std::vector<std::string> schedule_cli_args(const CronSchedule& schedule);

}  // namespace tarnwick::tasks
