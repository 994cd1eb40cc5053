#pragma once
// The statistics every benchmark prints, and its clock.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace tarnwick::bench {

using Clock = std::chrono::steady_clock;

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
inline double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The middle sample; the mean of the two middle ones for an even count; 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The sample at fraction `p` (0 to 1) of the sorted samples, by rank p * (n - 1)
// rounded down; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return v[std::min(rank, v.size() - 1)];
}

// Runs `f` `runs` times, handing it the run's index when it takes one; the
// milliseconds each run took.
template <typename F>
std::vector<double> timed_ms(int runs, F&& f) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(std::max(runs, 0)));
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    if constexpr (std::is_invocable_v<F&, int>) {
      f(i);
    } else {
      f();
    }
    out.push_back(millis(Clock::now() - t0));
  }
  return out;
}

}  // namespace tarnwick::bench
