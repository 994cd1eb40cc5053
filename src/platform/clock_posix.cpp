#include "platform/clock.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string_view>

namespace tarnwick::platform {

LocalTime local_time_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     ts.tv_nsec, tm.tm_gmtoff};
}

}  // namespace tarnwick::platform

namespace tarnwick::platform {

namespace {

// "Europe/Berlin" from ".../zoneinfo/Europe/Berlin" (also "posix/..." and
// "right/..." trees); nothing for a path outside a zoneinfo folder.
std::optional<std::string> zone_from_zoneinfo_path(const std::string& path) {
  const auto at = path.find("zoneinfo/");
  if (at == std::string::npos) return std::nullopt;
  std::string zone = path.substr(at + 9);
  for (const char* tree : {"posix/", "right/"}) {
    if (zone.starts_with(tree)) zone = zone.substr(std::string_view(tree).size());
  }
  if (zone.empty()) return std::nullopt;
  return zone;
}

}  // namespace

std::string local_time_zone_name() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string value = tz[0] == ':' ? tz + 1 : tz;
    if (auto zone = zone_from_zoneinfo_path(value)) return *zone;
    // A name such as "Asia/Tokyo" (a POSIX rule such as "CET-1" is no IANA name).
    if (value.find('/') != std::string::npos || value == "UTC") return value;
  }
  char target[4096];
  const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) {
    if (auto zone = zone_from_zoneinfo_path(std::string(target, static_cast<std::size_t>(n)))) return *zone;
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (std::getline(in, line)) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) return line;
  }
  return "UTC";
}

}  // namespace tarnwick::platform
