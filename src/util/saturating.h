#pragma once
// Sums of numbers read from files that others write: integers stop at their
// largest value instead of wrapping, and money stays a finite number (the page
// and JSON have no infinity).
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

constexpr std::uint32_t saturating_u32(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

// Infinity becomes the largest finite number of its sign; NaN becomes 0.
inline double finite_or_limit(double v) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  return v;
}

inline void add_finite(double& into, double v) { into = finite_or_limit(into + v); }

}  // namespace tarnwick
