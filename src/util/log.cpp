/*
 * Turns a filter text into directives and an optional message pattern, and installs a process-wide
 * logger that prints admitted records to stderr in a fixed line layout. init builds a State
 * (parsed filter, compiled pattern, highest admitted level, a coloured stderr sink using
 * LineFormatter) and publishes it through the atomic g_state, chaining the replaced one instead of
 * freeing it. enabled and write read whichever State is current; a read before any init installs
 * the "info" filter first.
 */
#include "util/log.h"

#include <fmt/chrono.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>

#include "util/message_pattern.h"
#include "util/text.h"

namespace tarnwick::log {
namespace {

// Lines after the first of a message are indented by four blanks.
void append_indented(std::string& out, std::string_view message) {
  // Four blanks follow each line feed, so "a\nb" becomes "a\n    b"; a message ending in a line
  // feed ends in four blanks.
  for (char c : message) {
    out += c;
    if (c == '\n') {
      out += "    ";
    }
  }
}

// True when name equals target or is its prefix followed by "::": "tarnwick" matches
// "tarnwick::utils::shell", while "tarnwick::commands::s" does not match
// "tarnwick::commands::service" because "er" follows it.
bool target_matches(std::string_view name, std::string_view target) {
  if (target.size() < name.size() || target.substr(0, name.size()) != name) {
    return false;
  }
  return target.size() == name.size() || target.substr(name.size(), 2) == "::";
}

// Level::off, and any value outside the enumerators, falls out of the switch to "OFF"; to_spdlog
// below does the same with spdlog's off.
const char* level_name(Level level) {
  switch (level) {
    case Level::error:
      return "ERROR";
    case Level::warn:
      return "WARN";
    case Level::info:
      return "INFO";
    case Level::debug:
      return "DEBUG";
    case Level::trace:
      return "TRACE";
    case Level::off:
      break;
  }
  return "OFF";
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::error:
      return spdlog::level::err;
    case Level::warn:
      return spdlog::level::warn;
    case Level::info:
      return spdlog::level::info;
    case Level::debug:
      return spdlog::level::debug;
    case Level::trace:
      return spdlog::level::trace;
    case Level::off:
      break;
  }
  return spdlog::level::off;
}

// The installed state. Reads take the shared filter through an atomic pointer so
// that `enabled` stays cheap on every thread.
struct State {
  Filter filter;
  std::optional<MessagePattern> pattern;
  // Copy of filter.max_level(), so enabled can refuse a record above every directive before
  // searching them.
  Level max = Level::error;
  std::shared_ptr<spdlog::sinks::sink> sink;
  // The state this one replaced: never freed, as other threads may still read
  // it, and so still reachable rather than lost.
  const State* previous = nullptr;
};

// Null until the first init, whether called directly or through state().
std::atomic<State*> g_state{nullptr};

State* state() {
  State* s = g_state.load(std::memory_order_acquire);
  if (s == nullptr) {
    // A program that logs before start-up (a test, a tool) gets the default filter.
    static std::once_flag once;
    // call_once keeps concurrent first readers from installing the default twice, and the inner
    // check skips it when an init has already published a state; afterwards g_state is not null.
    std::call_once(once, [] {
      if (g_state.load() == nullptr) {
        init(std::string("info"), std::nullopt);
      }
    });
    s = g_state.load(std::memory_order_acquire);
  }
  return s;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
  const std::string t = lower_ascii(text);
  if (t == "off") return Level::off;
  if (t == "error") return Level::error;
  if (t == "warn") return Level::warn;
  if (t == "info") return Level::info;
  if (t == "debug") return Level::debug;
  if (t == "trace") return Level::trace;
  return std::nullopt;
}

// Reads "targets/pattern": an absent text admits info everywhere, and a second '/' drops the whole
// text for errors only. Each comma piece is a bare level (global), a bare name (that target at
// trace), "name=" (trace) or "name=level"; pieces with two '=' or an unknown level are skipped
// with a warning. "a=b=c,debug,x=loud" keeps one global debug directive and two warnings.
Filter parse_filter(const std::optional<std::string>& filter_text) {
  Filter f;
  if (!filter_text) {
    f.directives.push_back({std::nullopt, Level::info});
    return f;
  }
  std::string_view text = *filter_text;
  std::string_view mods = text;
  std::optional<std::string_view> pattern;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    mods = text.substr(0, slash);
    pattern = text.substr(slash + 1);
    if (pattern->find('/') != std::string_view::npos) {
      f.warnings.push_back(
          fmt::format("warning: invalid log filter directive '{}', ignoring it (too many '/'s)", text));
      f.directives.push_back({std::nullopt, Level::error});
      return f;
    }
  }
  for (const auto raw : split(mods, ',')) {
    const auto piece = trim_ascii(raw);
    if (piece.empty()) {
      continue;
    }
    const auto parts = split(piece, '=');
    if (parts.size() > 2) {
      f.warnings.push_back(fmt::format("warning: invalid log filter directive '{}', ignoring it", piece));
      continue;
    }
    if (parts.size() == 1) {
      if (auto level = parse_level(parts[0])) {
        f.directives.push_back({std::nullopt, *level});
      } else {
        f.directives.push_back({std::string(parts[0]), Level::trace});
      }
      continue;
    }
    if (parts[1].empty()) {
      f.directives.push_back({std::string(parts[0]), Level::trace});
    } else if (auto level = parse_level(parts[1])) {
      f.directives.push_back({std::string(parts[0]), *level});
    } else {
      f.warnings.push_back(fmt::format("warning: invalid log filter directive '{}', ignoring it", parts[1]));
    }
  }
  // The pattern is compiled here only to vet it and is kept as text for init to compile; one that
  // fails is dropped, so it hides nothing.
  if (pattern) {
    if (auto compiled = MessagePattern::compile(*pattern)) {
      f.pattern = std::string(*pattern);
    } else {
      f.warnings.push_back(fmt::format("warning: invalid regex filter - {}", compiled.error()));
    }
  }
  // Nothing usable, as with "" or "bogus=loud", leaves errors only.
  if (f.directives.empty()) {
    f.directives.push_back({std::nullopt, Level::error});
  }
  return f;
}

bool Filter::admits(std::string_view target, Level level) const {
  // The most specific directive (longest matching target) decides; among equals
  // the last one given wins.
  const Directive* best = nullptr;
  std::size_t best_len = 0;
  for (const auto& d : directives) {
    std::size_t len = 0;
    if (d.target) {
      if (!target_matches(*d.target, target)) {
        continue;
      }
      // The +1 lets any matching targeted directive outrank a global one (length 0); with >=
      // below, the later of equally specific directives wins.
      len = d.target->size() + 1;
    }
    if (best == nullptr || len >= best_len) {
      best = &d;
      best_len = len;
    }
  }
  // Lower enumerators are more severe, so a record passes at or below the chosen directive's
  // level; under "warn,tarnwick::commands::service=debug" a config record gets only the global
  // warn.
  return best != nullptr && level != Level::off && level <= best->level;
}

Level Filter::max_level() const {
  Level max = Level::off;
  for (const auto& d : directives) {
    max = std::max(max, d.level);
  }
  return max;
}

Style parse_style(const std::optional<std::string>& value) {
  // Only the exact lower-case words count; "Never" or an absent value give automatic.
  if (value && *value == "always") return Style::always;
  if (value && *value == "never") return Style::never;
  return Style::automatic;
}

namespace {

// One record laid out as format_line documents it, with where its level field
// (the part a terminal shows in the level's colour) begins and ends.
struct Line {
  std::string text;
  std::size_t level_begin = 0;
  std::size_t level_end = 0;
};

// Lays out "[time LEVEL target] message" with the level name left-aligned in five columns; with a
// 20-character time the level field spans offsets 22 to 27.
Line lay_out(std::string_view utc_time, Level level, std::string_view target, std::string_view message) {
  Line line;
  line.text = fmt::format("[{} ", utc_time);
  line.level_begin = line.text.size();
  fmt::format_to(std::back_inserter(line.text), "{:<5}", level_name(level));
  line.level_end = line.text.size();
  fmt::format_to(std::back_inserter(line.text), " {}] ", target);
  append_indented(line.text, message);
  return line;
}

// critical folds into error; off and n_levels become off, which level_name prints as "OFF".
Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::err:
    case spdlog::level::critical:
      return Level::error;
    case spdlog::level::warn:
      return Level::warn;
    case spdlog::level::info:
      return Level::info;
    case spdlog::level::debug:
      return Level::debug;
    case spdlog::level::trace:
      return Level::trace;
    case spdlog::level::off:
    case spdlog::level::n_levels:
      break;
  }
  return Level::off;
}

// The sink's layout: each record is the line format_line makes, with the
// record's time in UTC to the second and its target as the logger's name.
class LineFormatter : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    // to_time_t drops the fractional second; gmtime makes the stamp UTC, hence the "Z".
    const std::time_t seconds = std::chrono::system_clock::to_time_t(msg.time);
    const std::string time = fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(seconds));
    const Line line =
        lay_out(time, from_spdlog(msg.level), std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                std::string_view(msg.payload.data(), msg.payload.size()));
    // The ansicolor sink colours only this byte range, the padded level field.
    msg.color_range_start = line.level_begin;
    msg.color_range_end = line.level_end;
    dest.append(line.text.data(), line.text.data() + line.text.size());
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

}  // namespace

std::string format_line(std::string_view utc_time, Level level, std::string_view target, std::string_view message) {
  return lay_out(utc_time, level, target, message).text;
}

void init(const std::optional<std::string>& filter, const std::optional<std::string>& style) {
  auto s = std::make_unique<State>();
  s->filter = parse_filter(filter);
  for (const auto& w : s->filter.warnings) {
    std::fprintf(stderr, "%s\n", w.c_str());
  }
  if (s->filter.pattern) {
    // A pattern that failed in parse_filter never gets here, since filter.pattern stays empty for
    // it.
    if (auto compiled = MessagePattern::compile(*s->filter.pattern)) s->pattern = std::move(*compiled);
  }
  s->max = s->filter.max_level();
  spdlog::color_mode mode = spdlog::color_mode::automatic;
  switch (parse_style(style)) {
    case Style::always:
      mode = spdlog::color_mode::always;
      break;
    case Style::never:
      mode = spdlog::color_mode::never;
      break;
    case Style::automatic:
      break;
  }
  auto sink = std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(mode);
  sink->set_formatter(std::make_unique<LineFormatter>());
  s->sink = std::move(sink);  // it writes and flushes each record under its own lock
  // The previous state is kept on purpose: other threads may still read it.
  State* next = s.release();
  // The exchange publishes the fully built state and returns the one it replaces, which is chained
  // rather than freed because other threads may still hold it.
  next->previous = g_state.exchange(next, std::memory_order_acq_rel);
}

bool enabled(std::string_view target, Level level) {
  const State* s = state();
  return level <= s->max && s->filter.admits(target, level);
}

// write does not consult the directives; Logger::emit checks enabled before calling it.
void write(std::string_view target, Level level, std::string_view message) {
  const State* s = state();
  // A record whose message the pattern is not found in is dropped without a trace.
  if (s->pattern && !s->pattern->found_in(message)) {
    return;
  }
  // The target becomes the record's logger name, which LineFormatter prints inside the brackets.
  s->sink->log(spdlog::details::log_msg(target, to_spdlog(level), message));
}

}  // namespace tarnwick::log
