#pragma once
// The process-wide logger. Each module owns a `Logger` named after its target
// (for example "tarnwick::commands::service"); records pass when the installed
// filter admits their target and level. It includes nothing else of Tarnwick.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::log {

enum class Level { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

std::optional<Level> parse_level(std::string_view text);

struct Directive {
  std::optional<std::string> target;  // none: applies to every target
  Level level = Level::trace;
};

// A parsed filter: directives, an optional message pattern and the warnings
// produced while reading it.
struct Filter {
  std::vector<Directive> directives;
  std::optional<std::string> pattern;  // must match somewhere in the message
  std::vector<std::string> warnings;

  bool admits(std::string_view target, Level level) const;
  Level max_level() const;
};

// Reads a filter variable's value; `std::nullopt` means the variable is absent.
Filter parse_filter(const std::optional<std::string>& filter_text);

enum class Style { automatic, always, never };
Style parse_style(const std::optional<std::string>& value);

// Installs the process-wide logger from the filter and style variables' values
// (the start-up reads them from TARNWICK_LOG and TARNWICK_LOG_STYLE). Warnings
// about the filter go to stderr.
void init(const std::optional<std::string>& filter, const std::optional<std::string>& style);

// Formats one record into the fixed line layout: the sink prints each record as
// this line (its level field in the level's colour on a terminal) and a newline.
std::string format_line(std::string_view utc_time, Level level, std::string_view target, std::string_view message);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

class Logger {
 public:
  explicit constexpr Logger(std::string_view target) : m_target(target) {}

  template <typename... A>
  void error(fmt::format_string<A...> f, A&&... a) const {
    emit(Level::error, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void warn(fmt::format_string<A...> f, A&&... a) const {
    emit(Level::warn, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void info(fmt::format_string<A...> f, A&&... a) const {
    emit(Level::info, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void debug(fmt::format_string<A...> f, A&&... a) const {
    emit(Level::debug, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void trace(fmt::format_string<A...> f, A&&... a) const {
    emit(Level::trace, f, std::forward<A>(a)...);
  }

  bool enabled(Level level) const { return log::enabled(m_target, level); }
  std::string_view target() const { return m_target; }

 private:
  template <typename... A>
  void emit(Level level, fmt::format_string<A...> f, A&&... a) const {
    if (!log::enabled(m_target, level)) {
      return;  // records above the filter are never formatted
    }
    write(m_target, level, fmt::format(f, std::forward<A>(a)...));
  }

  std::string_view m_target;
};

}  // namespace tarnwick::log
