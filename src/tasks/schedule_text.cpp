/*
 * Turns the schedule text a user types ("every 10m", "at …" or a 5- or 6-field cron expression)
 * into a CronSchedule, checks it, and works out its coming run times in epoch milliseconds. Cron
 * text is parsed into one bitset per field. Run times come from a forward scan over local calendar
 * days, and each matching wall-clock second is mapped to UTC through a ZoneOffset callback, which
 * gives the seconds added to a UTC second to get local time. An "at" time is stored as RFC 3339
 * UTC text, and next_run_times parses that text again. checked_schedule chains parsing with
 * next_run_times, so a schedule that would never fire is refused.
 */
#include "tasks/schedule_text.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "platform/zone_offset.h"
#include "util/text.h"
#include "util/try.h"
#include "util/utc_time.h"

namespace tarnwick::tasks {
namespace {

// Takes the message before field and value, while ScheduleError itself is built in the order code,
// field, value, message.
ScheduleError error(std::string code, std::string message, std::string field = {}, std::string value = {}) {
  return ScheduleError{std::move(code), std::move(field), std::move(value), std::move(message)};
}

std::optional<int> whole_number(std::string_view s) {
  // At most 9 characters, so the int cannot overflow (999999999 fits). from_chars takes a leading
  // '-' but no '+' or blanks.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// ---- Calendar arithmetic on days since 1970-01-01 ----

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // Days since 1970-01-01 through std::chrono; days before it are negative.
  return sys_days(year_month_day{year{static_cast<int>(y)}, month{m}, day{d}}).time_since_epoch().count();
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civil_from_days(std::int64_t z) {
  using namespace std::chrono;
  const year_month_day date{sys_days{days{z}}};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

// The month's last day, leap years included: 2024-02 gives 29.
unsigned days_in_month(std::int64_t y, unsigned m) {
  using namespace std::chrono;
  return static_cast<unsigned>(year_month_day_last{year{static_cast<int>(y)}, month_day_last{month{m}}}.day());
}

// ---- Cron fields ----

struct FieldSpec {
  const char* name;
  int low, high;
  // Entries past the last name are null, which ends the name search in field_value; the numeric
  // fields have no names at all.
  std::array<const char*, 12> names;  // month or weekday names, from `low`
};

constexpr FieldSpec k_second{"second", 0, 59, {}};
constexpr FieldSpec k_minute{"minute", 0, 59, {}};
constexpr FieldSpec k_hour{"hour", 0, 23, {}};
constexpr FieldSpec k_day{"day", 1, 31, {}};
constexpr FieldSpec k_month{
    "month", 1, 12, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}};
// 0 and 7 are Sunday.
constexpr FieldSpec k_weekday{"weekday", 0, 7, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}};

// Each bitset is indexed by the value itself, so day uses bits 1-31, month 1-12 and weekday 0-6,
// with 7 folded onto 0.
struct CronSpec {
  std::bitset<60> second, minute;
  std::bitset<24> hour;
  std::bitset<32> day;
  std::bitset<13> month;
  std::bitset<8> weekday;
  // True when the field was exactly "*" or "?"; day_matches uses these for cron's either-one rule.
  bool day_any = true, weekday_any = true;
  bool last_day = false;  // "L" in the day field
};

std::optional<int> field_value(std::string_view part, const FieldSpec& spec) {
  if (auto n = whole_number(part)) return n;
  const std::string lower = lower_ascii(part);
  // Names match case-insensitively and count up from spec.low, so "mon" gives 1 and "jan" gives 1.
  for (std::size_t i = 0; i < spec.names.size() && spec.names[i] != nullptr; ++i) {
    if (lower == spec.names[i]) return spec.low + static_cast<int>(i);
  }
  return std::nullopt;
}

template <std::size_t N>
std::expected<bool, ScheduleError> parse_field(std::string_view text, const FieldSpec& spec, std::bitset<N>& bits,
                                               bool* last_day = nullptr) {
  const auto bad = [&](std::string_view part) {
    return std::unexpected(error(
        "field",
        fmt::format("The {} field \"{}\" is not understood (allowed {}-{})", spec.name, part, spec.low, spec.high),
        spec.name, std::string(part)));
  };
  const bool any = text == "*" || text == "?";
  for (const std::string_view item : split(text, ',')) {
    std::string_view part = item;
    // An empty item such as "1,,2" is reported with the whole field text.
    if (part.empty()) return bad(text);
    // "L" is only accepted where a last_day flag is passed, that is in the day field.
    if (last_day != nullptr && (part == "L" || part == "l")) {
      *last_day = true;
      continue;
    }
    int step = 1;
    if (const auto slash = part.find('/'); slash != std::string_view::npos) {
      const auto s = whole_number(part.substr(slash + 1));
      if (!s || *s < 1) return bad(item);
      step = *s;
      part = part.substr(0, slash);
    }
    int from = spec.low, to = spec.high;
    if (part == "*" || part == "?") {
      // For weekdays, "*" covers 0-6 only, because 7 is the same Sunday as 0.
      if (spec.high == 7) to = 6;
    } else if (const auto dash = part.find('-'); dash != std::string_view::npos) {
      const auto a = field_value(part.substr(0, dash), spec);
      const auto b = field_value(part.substr(dash + 1), spec);
      // Ends may be names ("mon-fri"); a falling range such as "5-1" is refused.
      if (!a || !b || *a > *b) return bad(item);
      from = *a;
      to = *b;
    } else {
      const auto a = field_value(part, spec);
      if (!a) return bad(item);
      from = *a;
      // "5/15" runs from 5 to the end of the range.
      to = item.find('/') != std::string_view::npos ? spec.high : *a;
    }
    // Range check for plain numbers and ranges, e.g. minute 60 or day 0.
    if (from < spec.low || to > spec.high) return bad(item);
    // Example: minute "5/15" sets 5, 20, 35 and 50.
    for (int v = from; v <= to; v += step) bits.set(static_cast<std::size_t>(spec.high == 7 && v == 7 ? 0 : v));
  }
  return any;
}

std::expected<CronSpec, ScheduleError> parse_cron(std::string_view expr) {
  const std::vector<std::string_view> fields = split_unicode_white_space(expr);
  // Fields are split on any Unicode white space, so runs of blanks or tabs count as one gap.
  if (fields.size() != 5 && fields.size() != 6) {
    return std::unexpected(
        error("field_count",
              fmt::format("A cron expression has 5 fields (minute hour day month weekday), or 6 with "
                          "seconds first; this one has {}",
                          fields.size()),
              {}, std::to_string(fields.size())));
  }
  CronSpec spec;
  std::size_t i = 0;
  if (fields.size() == 6) {
    if (auto s = parse_field(fields[i++], k_second, spec.second); !s) return std::unexpected(s.error());
  } else {
    // Without a seconds field, runs fall on second 0 of each minute.
    spec.second.set(0);
  }
  TW_TRY(m, parse_field(fields[i++], k_minute, spec.minute));
  TW_TRY(h, parse_field(fields[i++], k_hour, spec.hour));
  TW_TRY(d, parse_field(fields[i++], k_day, spec.day, &spec.last_day));
  TW_TRY(mo, parse_field(fields[i++], k_month, spec.month));
  TW_TRY(w, parse_field(fields[i++], k_weekday, spec.weekday));
  (void)m;
  (void)h;
  (void)mo;
  spec.day_any = d && !spec.last_day;
  spec.weekday_any = w;
  return spec;
}

// Example of the either-one rule: "0 0 1 * mon" runs on the 1st of each month and on every Monday.
bool day_matches(const CronSpec& spec, const Civil& date, unsigned weekday) {
  if (!spec.month.test(date.month)) return false;
  // "L" matches the month's last day: 28 or 29 in February, 30 or 31 otherwise.
  const bool by_day = spec.day.test(date.day) || (spec.last_day && date.day == days_in_month(date.year, date.month));
  const bool by_weekday = spec.weekday.test(weekday);
  // As cron has it: when both are restricted, either one is enough.
  if (!spec.day_any && !spec.weekday_any) return by_day || by_weekday;
  if (!spec.day_any) return by_day;
  if (!spec.weekday_any) return by_weekday;
  return true;
}

// The UTC second of a local wall-clock second, or nothing inside a gap of the
// zone's clock change.
std::optional<std::int64_t> utc_of_wall(std::int64_t wall, const ZoneOffset& offset) {
  // The offset at the wall time read as UTC, and those a day before and after, are tried as
  // guesses. A guess is taken when the UTC second it yields has that same offset. Example: with a
  // constant +08:00 zone, wall 28800 gives UTC 0.
  for (const std::int64_t guess : {offset(wall), offset(wall - 86400), offset(wall + 86400)}) {
    const std::int64_t utc = wall - guess;
    // In a gap no guess agrees with itself, and the wall time gets no UTC second.
    if (offset(utc) == guess) return utc;
  }
  return std::nullopt;
}

// Up to `count` run times in milliseconds, strictly after now and strictly rising; fewer when the
// scan ends first.
std::vector<std::int64_t> cron_runs(const CronSpec& spec, std::int64_t now_ms, std::size_t count,
                                    const ZoneOffset& offset) {
  std::vector<std::int64_t> out;
  // Floor division for times before 1970: -1 ms gives second -1, not 0.
  const std::int64_t now_s = now_ms >= 0 ? now_ms / 1000 : (now_ms - 999) / 1000;
  const std::int64_t wall_now = now_s + offset(now_s);
  // Local day number of now, rounded down for negative wall times as well.
  const std::int64_t first_day = (wall_now >= 0 ? wall_now : wall_now - 86399) / 86400;
  // 28 years hold every combination of a date and a weekday.
  for (std::int64_t day = first_day - 1; day < first_day + 366 * 28 && out.size() < count; ++day) {
    // The scan starts one local day before today; candidates not after now are dropped below, so
    // the extra day only costs a scan. The scan stops after 366 × 28 days.
    const Civil date = civil_from_days(day);
    const auto weekday = static_cast<unsigned>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    if (!day_matches(spec, date, weekday)) continue;
    for (int h = 0; h < 24 && out.size() < count; ++h) {
      if (!spec.hour.test(static_cast<std::size_t>(h))) continue;
      for (int m = 0; m < 60 && out.size() < count; ++m) {
        if (!spec.minute.test(static_cast<std::size_t>(m))) continue;
        for (int s = 0; s < 60 && out.size() < count; ++s) {
          if (!spec.second.test(static_cast<std::size_t>(s))) continue;
          const auto utc = utc_of_wall(day * 86400 + h * 3600 + m * 60 + s, offset);
          // A run is kept only if it is later than now and later than the last one kept. This also
          // holds the list rising where a clock change maps wall seconds out of order.
          if (utc && *utc > now_s && (out.empty() || *utc * 1000 > out.back())) out.push_back(*utc * 1000);
        }
      }
    }
  }
  return out;
}

// ---- at ----

// "2026-12-20", "2026-12-20T09:00", "2026-12-20T09:00:30.5+08:00", "…Z"; a
// date-time with "T" and no offset is UTC, one with a blank local time (as
// OpenClaw's JavaScript date reading has it).
std::optional<std::int64_t> parse_iso_ms(std::string_view s, const ZoneOffset& offset) {
  // Reads exactly n ASCII digits at a position; too short text or any non-digit gives nothing.
  // That leaves no room for a sign either.
  const auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > s.size()) return std::nullopt;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
    }
    return whole_number(s.substr(at, n));
  };
  const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
  // Every digit group is checked before s[4] and s[7] are read, so those reads stay in range. Days
  // past the month's length, such as 2026-02-30, are refused.
  if (!y || !mo || !d || s[4] != '-' || s[7] != '-' || *mo < 1 || *mo > 12 || *d < 1 ||
      *d > static_cast<int>(days_in_month(*y, static_cast<unsigned>(*mo)))) {
    return std::nullopt;
  }
  const std::int64_t day = days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
  // A bare date is midnight UTC.
  if (s.size() == 10) return day * 86400 * 1000;
  const char sep = s[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  const auto h = digits(11, 2), mi = digits(14, 2);
  // Hours 0-23 and minutes 0-59; second 60 is refused below too.
  if (!h || !mi || s.size() < 16 || s[13] != ':' || *h > 23 || *mi > 59) return std::nullopt;
  std::size_t at = 16;
  int sec = 0;
  std::int64_t ms = 0;
  if (at < s.size() && s[at] == ':') {
    const auto se = digits(at + 1, 2);
    if (!se || *se > 59) return std::nullopt;
    sec = *se;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      std::size_t n = 0;
      // Only the first three fraction digits count, and further digits are cut off.
      for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++n) {
        if (n < 3) ms = ms * 10 + (s[at] - '0');
      }
      if (n == 0) return std::nullopt;
      // Pads to milliseconds: ".5" gives 500, ".05" gives 50.
      for (; n < 3; ++n) ms *= 10;
    }
  }
  const std::int64_t wall = day * 86400 + *h * 3600 + *mi * 60 + sec;
  const std::string_view zone = s.substr(at);
  if (zone.empty()) {
    // A blank separator with no zone is local time through `offset`, and a time inside a gap gives
    // nothing.
    if (sep == ' ') {
      const auto utc = utc_of_wall(wall, offset);
      return utc ? std::optional<std::int64_t>(*utc * 1000 + ms) : std::nullopt;
    }
    return wall * 1000 + ms;
  }
  if (zone == "Z" || zone == "z") return wall * 1000 + ms;
  const auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
  // An offset must be exactly "+HH:MM" or "-HH:MM"; "+0800" and "+08" are refused.
  if ((zone[0] != '+' && zone[0] != '-') || zone.size() != 6 || zone[3] != ':' || !oh || !om) return std::nullopt;
  // Example: "2026-12-20T09:00:30.5+08:00" is 01:00:30.500 UTC that day.
  const std::int64_t shift = (*oh * 3600 + *om * 60) * (zone[0] == '+' ? 1 : -1);
  return (wall - shift) * 1000 + ms;
}

std::optional<std::int64_t> whole_ms(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Only positive whole numbers qualify; "0", negatives and values beyond 64 bits are refused.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v <= 0) return std::nullopt;
  return v;
}

// `word` must be lowercase. A blank or tab has to follow it, so "everyday" and a bare "every" do
// not match.
bool starts_with_word(std::string_view text, std::string_view word) {
  return text.size() > word.size() && lower_ascii(text.substr(0, word.size())) == word &&
         (text[word.size()] == ' ' || text[word.size()] == '\t');
}

}  // namespace

// A sequence of number-and-unit pieces with no blanks between them: "1h30m" gives 5400000 and
// "1.5h" the same. A lone unitless number is milliseconds.
std::expected<std::int64_t, std::string> parse_duration_ms(std::string_view raw) {
  const std::string text = lower_ascii(trim_unicode(raw));
  if (text.empty()) return std::unexpected(std::string("invalid duration (empty)"));
  double total = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + at, value);
    // A piece must start with a number that uses all its digits and dots; "1.2.3m" and "1h 30m"
    // are refused.
    if (at == start || ec != std::errc() || end != text.data() + at)
      return std::unexpected("invalid duration: " + quoted_value(text));
    double unit = 0;
    // The `unit == 0` guard keeps the first unit that matches, and a name cut short by the end of
    // the text does not match.
    for (const auto& [name, ms] : {std::pair{"ms", 1.0}, {"s", 1e3}, {"m", 6e4}, {"h", 36e5}, {"d", 864e5}}) {
      const std::string_view n = name;
      if (text.compare(at, n.size(), n) == 0 && unit == 0) {
        // "ms" before "m": the longer name is tried first.
        unit = ms;
        at += n.size();
      }
    }
    if (unit == 0) {
      // A number without a unit is allowed only as the whole text; "1h30" is refused.
      if (at != text.size() || start != 0) return std::unexpected("invalid duration: " + quoted_value(text));
      unit = 1;  // a bare number is milliseconds
    }
    total += value * unit;
  }
  const double ms = std::round(total);
  // Rounded to whole milliseconds and capped at 9e15, which is below 2^53, so the double holds it
  // exactly. "0s" passes here as 0.
  if (!std::isfinite(ms) || ms > 9.0e15) return std::unexpected("invalid duration: " + quoted_value(text));
  return static_cast<std::int64_t>(ms);
}

// Epoch milliseconds or ISO text, read with the machine's time zone.
std::optional<std::int64_t> absolute_time_ms(std::string_view raw) {
  const std::string_view text = trim_unicode(raw);
  if (auto n = whole_ms(text)) return n;
  return parse_iso_ms(text, &machine_zone_offset);
}

std::expected<CronSchedule, ScheduleError> parse_schedule_text(std::string_view raw, std::string_view zone,
                                                               std::int64_t now_ms, const ZoneOffset& offset) {
  const std::string_view text = trim_unicode(raw);
  if (text.empty()) return std::unexpected(error("empty", "The schedule is empty"));
  // "every" and "at" match in any letter case; any other text is tried as a cron expression.
  if (starts_with_word(text, "every")) {
    const std::string_view rest = trim_unicode(text.substr(5));
    auto ms = parse_duration_ms(rest);
    if (!ms || *ms < 1) {
      return std::unexpected(error("duration", fmt::format("\"{}\" is not a duration such as 10m, 1h or 1h30m", rest),
                                   {}, std::string(rest)));
    }
    // The schedule time (now_ms) becomes the anchor that next_run_times counts intervals from.
    return CronSchedule{CronSchedule::Every{*ms, now_ms}};
  }
  if (starts_with_word(text, "at")) {
    const std::string_view rest = trim_unicode(text.substr(2));
    std::optional<std::int64_t> at;
    // "+20m" is relative to now; a zero or invalid duration leaves `at` empty, which is refused as
    // a bad time.
    if (!rest.empty() && rest.front() == '+') {
      if (auto ms = parse_duration_ms(rest.substr(1)); ms && *ms > 0) at = now_ms + *ms;
    } else if (auto n = whole_ms(rest)) {
      at = *n;
    } else {
      at = parse_iso_ms(rest, offset);
    }
    if (!at) {
      return std::unexpected(error("time",
                                   fmt::format("\"{}\" is not a time such as 2026-12-31T09:00:00+08:00 or +20m", rest),
                                   {}, std::string(rest)));
    }
    if (*at <= now_ms) {
      return std::unexpected(error("past", fmt::format("{} has already passed", rest), {}, std::string(rest)));
    }
    // The limit is k_at_horizon_ms, measured from now.
    if (*at - now_ms > k_at_horizon_ms) {
      return std::unexpected(
          error("too_far", fmt::format("{} is more than ten years ahead", rest), {}, std::string(rest)));
    }
    // Stored as RFC 3339 UTC text; the typed text is kept only if that conversion fails.
    auto iso = rfc3339_utc_from_ms(*at);
    return CronSchedule{CronSchedule::At{iso ? *iso : std::string(rest)}};
  }
  TW_TRY(spec, parse_cron(text));
  (void)spec;
  const std::vector<std::string_view> fields = split_unicode_white_space(text);
  // The cron text is stored with its fields joined by single blanks, and the zone as given.
  return CronSchedule{CronSchedule::Cron{join(fields, " "), std::string(zone)}};
}

std::expected<std::vector<std::int64_t>, ScheduleError> next_run_times(const CronSchedule& schedule,
                                                                       std::int64_t now_ms, std::size_t count,
                                                                       const ZoneOffset& offset) {
  if (const auto* e = std::get_if<CronSchedule::Every>(&schedule.when)) {
    // Guards the division below against a zero or negative interval.
    const std::int64_t every = std::max<std::int64_t>(e->every_ms, 1);
    const std::int64_t anchor = e->anchor_ms.value_or(now_ms);
    std::vector<std::int64_t> out;
    std::int64_t next = anchor + every;
    // Jumps to the first anchor-plus-multiple strictly after now. Anchor 0, interval 600000 and
    // now 1500000 give (2 + 1) × 600000 = 1800000. A now of exactly 1200000 also gives 1800000.
    if (next <= now_ms) next = anchor + ((now_ms - anchor) / every + 1) * every;
    for (std::size_t i = 0; i < count; ++i) out.push_back(next + static_cast<std::int64_t>(i) * every);
    return out;
  }
  if (const auto* a = std::get_if<CronSchedule::At>(&schedule.when)) {
    const auto ms = parse_iso_ms(a->at, offset);
    // A past "at" time answers with no runs rather than an error.
    if (!ms || *ms <= now_ms) return std::vector<std::int64_t>{};
    return std::vector<std::int64_t>{*ms};
  }
  TW_TRY(spec, parse_cron(std::get<CronSchedule::Cron>(schedule.when).expr));
  auto runs = cron_runs(spec, now_ms, count, offset);
  // No match within the 28-year scan, as with "0 0 30 2 *", is an error.
  if (runs.empty()) {
    return std::unexpected(error("no_next", "The expression never matches a date (such as 31 February)"));
  }
  return runs;
}

std::expected<CronSchedule, ScheduleError> checked_schedule(std::string_view text, std::string_view zone,
                                                            std::int64_t now_ms, const ZoneOffset& offset) {
  TW_TRY(schedule, parse_schedule_text(text, zone, now_ms, offset));
  // Needs at least one coming run, so a cron expression that never matches is refused here.
  TW_TRY(runs, next_run_times(schedule, now_ms, 1, offset));
  (void)runs;
  return schedule;
}

std::string schedule_refusal(const ScheduleError& error) { return "The schedule cannot run: " + error.message; }

}  // namespace tarnwick::tasks

namespace tarnwick::tasks {

// Passed where a ZoneOffset is needed, to use the machine's local zone.
std::int64_t machine_zone_offset(std::int64_t unix_seconds) { return platform::local_utc_offset_at(unix_seconds); }

CronSchedule schedule_for_text(std::string_view text, std::string_view zone, std::int64_t now_ms) {
  auto parsed = parse_schedule_text(text, zone, now_ms, &machine_zone_offset);
  if (parsed) return *parsed;
  // Text that does not parse is kept unchanged as a cron expression with the given zone.
  return CronSchedule{CronSchedule::Cron{std::string(text), std::string(zone)}};
}

// Every is passed as milliseconds ("--every=90000ms"), At as its stored text, and Cron as
// "--cron=" plus "--tz=", with an empty value when there is no zone.
std::vector<std::string> schedule_cli_args(const CronSchedule& schedule) {
  if (const auto* e = std::get_if<CronSchedule::Every>(&schedule.when)) {
    return {"--every=" + std::to_string(e->every_ms) + "ms"};
  }
  if (const auto* a = std::get_if<CronSchedule::At>(&schedule.when)) return {"--at=" + a->at};
  const auto& c = std::get<CronSchedule::Cron>(schedule.when);
  return {"--cron=" + c.expr, "--tz=" + c.tz.value_or("")};
}

}  // namespace tarnwick::tasks
