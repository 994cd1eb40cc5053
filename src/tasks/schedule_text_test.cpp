/*
 * Tests the schedule parser, the run-time calculator, duration reading and the stored and
 * command-line forms of a schedule, all from one fixed "now". Each zone is a plain function passed
 * as `ZoneOffset`, so the results do not depend on the machine's zone. The helper `next` parses a
 * text, asks for its next runs and formats them as RFC 3339 UTC, so most cases compare readable
 * strings. The tables hold the cron, "every" and "at" forms, each error code with its field and
 * value, and the duration syntax.
 */
#include "tasks/schedule_text.h"

#include <gtest/gtest.h>

#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

// 2026-12-16T08:30:00Z, a Wednesday.
constexpr std::int64_t k_now = 1797409800000;

// Fixed offsets that ignore the instant; `east8` is what turns "at 2027-01-01 09:00" (a blank,
// read as local time) into 01:00 UTC.
std::int64_t utc(std::int64_t) { return 0; }
std::int64_t east8(std::int64_t) { return 8 * 3600; }
// Central Europe: +1, and +2 from 2027-03-28T01:00Z to 2027-10-31T01:00Z.
std::int64_t berlin(std::int64_t s) { return s >= 1806195600 && s < 1824944400 ? 7200 : 3600; }

// The zone name given to the parser only goes into the parsed schedule; the run times come from
// the `zone` function alone.
std::vector<std::string> next(std::string_view text, std::size_t count, const ZoneOffset& zone,
                              std::int64_t now = k_now) {
  auto schedule = parse_schedule_text(text, "Zone/Test", now, zone);
  // gtest evaluates the streamed message only when the expectation fails, so `error()` is read
  // only when there is an error.
  EXPECT_TRUE(schedule) << text << ": " << schedule.error().message;
  // Returning an empty list lets the caller's comparison fail and the case loop go on, instead of
  // stopping at the first bad text.
  if (!schedule) return {};
  auto runs = next_run_times(*schedule, now, count, zone);
  EXPECT_TRUE(runs) << text << ": " << runs.error().message;
  std::vector<std::string> out;
  // A failed `next_run_times` gives no times here; the `EXPECT_TRUE` above has already reported
  // it.
  for (auto ms : runs.value_or(std::vector<std::int64_t>{})) out.push_back(*rfc3339_utc_from_ms(ms));
  return out;
}

TEST(ScheduleText, CronExpressionsRunAtTheirLocalTimes) {
  struct Case {
    const char* text;
    ZoneOffset zone;
    std::vector<std::string> want;
  };
  // The length of `want` is the number of runs asked for, so each case also checks that no extra
  // run comes before the listed ones.
  const Case cases[] = {
      {"*/5 * * * *", &utc, {"2026-12-16T08:35:00+00:00", "2026-12-16T08:40:00+00:00"}},
      {"0 9 * * *", &utc, {"2026-12-16T09:00:00+00:00", "2026-12-17T09:00:00+00:00"}},
      // 09:00 in UTC+8 is 01:00 UTC, already past today.
      {"0 9 * * *", &east8, {"2026-12-17T01:00:00+00:00", "2026-12-18T01:00:00+00:00"}},
      {"0 9 * * 1-5",
       &utc,
       {"2026-12-16T09:00:00+00:00", "2026-12-17T09:00:00+00:00", "2026-12-18T09:00:00+00:00",
        "2026-12-21T09:00:00+00:00"}},
      {"0 9 * * MON", &utc, {"2026-12-21T09:00:00+00:00"}},
      {"0 9 1 * *", &utc, {"2027-01-01T09:00:00+00:00", "2027-02-01T09:00:00+00:00"}},
      {"0 0 L 2 *", &utc, {"2027-02-28T00:00:00+00:00", "2028-02-29T00:00:00+00:00"}},
      // Day and weekday both given: either one (13th or any Friday).
      {"0 12 13 * 5",
       &utc,
       {"2026-12-18T12:00:00+00:00", "2026-12-25T12:00:00+00:00", "2027-01-01T12:00:00+00:00",
        "2027-01-08T12:00:00+00:00", "2027-01-13T12:00:00+00:00"}},
      {"0 0 * * 7", &utc, {"2026-12-20T00:00:00+00:00"}},                                  // 7 is Sunday as 0 is
      {"30 * * * * *", &utc, {"2026-12-16T08:30:30+00:00", "2026-12-16T08:31:30+00:00"}},  // seconds first
      {"  0  9 * *  *  ", &utc, {"2026-12-16T09:00:00+00:00"}},
      // Summer time (only 2027's here): 02:30 does not exist on 2027-03-28, 09:00 moves by an hour in UTC.
      {"30 2 28 3 *", &berlin, {"2028-03-28T01:30:00+00:00"}},
      {"0 9 30 3 *", &berlin, {"2027-03-30T07:00:00+00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(next(c.text, c.want.size(), c.zone), c.want);
  }
}

TEST(ScheduleText, EveryAndAtAreTheFormsTheTaskViewShows) {
  // An "every" schedule is anchored at the parse time: 60000ms from 08:30:00 stays in milliseconds
  // and the anchor is `k_now`.
  auto every = parse_schedule_text("every 60000ms", "UTC", k_now, &utc);
  ASSERT_TRUE(every);
  EXPECT_EQ(every->to_json(), Json({{"kind", "every"}, {"everyMs", 60000}, {"anchorMs", k_now}}));
  // Anchored at 08:30, 1h30m gives 10:00 and then 11:30, not times aligned to the clock.
  EXPECT_EQ(next("every 1h30m", 2, &utc),
            (std::vector<std::string>{"2026-12-16T10:00:00+00:00", "2026-12-16T11:30:00+00:00"}));
  // The keyword is matched without regard to case: 08:30 plus 10m is 08:40.
  EXPECT_EQ(next("Every 10m", 1, &utc), (std::vector<std::string>{"2026-12-16T08:40:00+00:00"}));

  struct Case {
    const char* text;
    const char* at;
  };
  const Case ats[] = {
      {"at 2027-01-01T09:00:00Z", "2027-01-01T09:00:00+00:00"},
      {"at 2027-01-01T09:00:00+08:00", "2027-01-01T01:00:00+00:00"},
      {"at 2027-01-01T09:00", "2027-01-01T09:00:00+00:00"},  // no offset after "T": UTC, as OpenClaw reads it
      {"at 2027-01-01 09:00", "2027-01-01T01:00:00+00:00"},  // with a blank: local time
      {"at 2027-01-01", "2027-01-01T00:00:00+00:00"},
      {"at +20m", "2026-12-16T08:50:00+00:00"},
      {"at 1798794000000", "2027-01-01T09:00:00+00:00"},
  };
  for (const Case& c : ats) {
    SCOPED_TRACE(c.text);
    // Parsed with `east8`, so only the form with a blank between date and time moves by eight
    // hours; a "T" without an offset stays UTC.
    auto at = parse_schedule_text(c.text, "UTC", k_now, &east8);
    ASSERT_TRUE(at) << at.error().message;
    EXPECT_EQ(at->to_json()["kind"], "at");
    EXPECT_EQ(at->to_json()["at"], c.at);
    // A one-time schedule has exactly one run, even though three are asked for.
    EXPECT_EQ(next(c.text, 3, &east8), std::vector<std::string>{c.at});
  }
}

// For "field_count", `value` holds the number of fields found as text, such as "1" for "hello".
TEST(ScheduleText, SaysWhatIsWrongWithATextThatIsNoSchedule) {
  struct Case {
    const char* text;
    const char* code;
    const char* field;
    const char* value;
  };
  const Case cases[] = {
      {"", "empty", "", ""},
      {"   ", "empty", "", ""},
      {"hello", "field_count", "", "1"},
      {"* * * *", "field_count", "", "4"},
      {"* * * * * * *", "field_count", "", "7"},
      {"60 * * * *", "field", "minute", "60"},
      {"0 25 * * *", "field", "hour", "25"},
      {"0 9 0 * *", "field", "day", "0"},
      {"0 9 * 13 *", "field", "month", "13"},
      {"0 9 * * 8", "field", "weekday", "8"},
      {"0 9 * * funday", "field", "weekday", "funday"},
      {"*/0 * * * *", "field", "minute", "*/0"},
      {"5-1 * * * *", "field", "minute", "5-1"},
      {"1,,2 * * * *", "field", "minute", "1,,2"},
      {"every soon", "duration", "", "soon"},
      {"every 0m", "duration", "", "0m"},
      {"at tomorrow", "time", "", "tomorrow"},
      {"at 2027-02-30T09:00:00Z", "time", "", "2027-02-30T09:00:00Z"},
      {"at 2020-01-01T00:00:00Z", "past", "", "2020-01-01T00:00:00Z"},
      // Beyond OpenClaw's ten years ahead, and beyond any date it can write.
      {"at 2037-01-01T00:00:00Z", "too_far", "", "2037-01-01T00:00:00Z"},
      {"at 9223372036854775807", "too_far", "", "9223372036854775807"},
      {"at +9000000000000000ms", "too_far", "", "+9000000000000000ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_schedule_text(c.text, "UTC", k_now, &utc);
    // `r->` in the message is evaluated only on failure, which is when `r` holds a schedule.
    ASSERT_FALSE(r) << r->to_json().dump();
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().field, c.field);
    EXPECT_EQ(r.error().value, c.value);
    EXPECT_FALSE(r.error().message.empty());
  }
  // A valid expression that no date matches.
  auto never = parse_schedule_text("0 0 31 2 *", "UTC", k_now, &utc);
  ASSERT_TRUE(never);
  // February 31 passes the field check but has no date, so the failure appears only when asking
  // for runs, with code "no_next".
  auto runs = next_run_times(*never, k_now, 3, &utc);
  ASSERT_FALSE(runs);
  EXPECT_EQ(runs.error().code, "no_next");
}

TEST(ScheduleText, DurationsAsOpenClawReadsThem) {
  struct Case {
    const char* text;
    std::int64_t ms;
  };
  // A number without a unit is milliseconds ("90" is 90 ms), fractions are allowed ("1.5s" is
  // 1500), and " 1H " shows that surrounding blanks and upper case are accepted.
  for (const Case& c : {Case{"90", 90},
                        {"1.5s", 1500},
                        {"20m", 1200000},
                        {"1h30m", 5400000},
                        {"2d", 172800000},
                        {"250ms", 250},
                        {" 1H ", 3600000}}) {
    EXPECT_EQ(parse_duration_ms(c.text), c.ms) << c.text;
  }
  // A blank between parts ("1h 30m"), a sign, a lone unit, an unknown unit and a second decimal
  // point are all rejected.
  for (const char* bad : {"", "m", "1x", "1h 30m", "-5m", "1.2.3s"}) EXPECT_FALSE(parse_duration_ms(bad)) << bad;
}

// Texts go through `schedule_for_text` without checking; "daily" matches no form and is kept as a
// cron expression as typed.
TEST(ScheduleText, StoredSchedulesAndTheirCommandLines) {
  EXPECT_EQ(schedule_for_text("0 9 * * *", "Asia/Tokyo", k_now).to_json(),
            Json({{"kind", "cron"}, {"expr", "0 9 * * *"}, {"tz", "Asia/Tokyo"}}));
  // A text no form reads is kept as typed.
  EXPECT_EQ(schedule_for_text("daily", "UTC", k_now).to_json(),
            Json({{"kind", "cron"}, {"expr", "daily"}, {"tz", "UTC"}}));
  // Each value is joined to its option with "=", and "every 5m" is written in milliseconds (5 ×
  // 60000 = 300000).
  EXPECT_EQ(schedule_cli_args(schedule_for_text("every 5m", "UTC", k_now)),
            (std::vector<std::string>{"--every=300000ms"}));
  EXPECT_EQ(schedule_cli_args(schedule_for_text("at 2027-01-01T09:00:00Z", "UTC", k_now)),
            (std::vector<std::string>{"--at=2027-01-01T09:00:00+00:00"}));
  EXPECT_EQ(schedule_cli_args(schedule_for_text("0 9 * * *", "UTC", k_now)),
            (std::vector<std::string>{"--cron=0 9 * * *", "--tz=UTC"}));
}

}  // namespace
}  // namespace tarnwick::tasks
