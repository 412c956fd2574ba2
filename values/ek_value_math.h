// Arithmetic helpers of the values: integer sums and products wrap instead of
// overflowing, doubles become integers by truncation with saturation.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace EkValueMath {

template <class C>
C Add(C a, C b) {
  if constexpr (std::is_integral_v<C>) {
    using U = std::make_unsigned_t<C>;
    return static_cast<C>(static_cast<U>(a) + static_cast<U>(b));
  } else {
    return a + b;
  }
}

template <class C>
C Sub(C a, C b) {
  if constexpr (std::is_integral_v<C>) {
    using U = std::make_unsigned_t<C>;
    return static_cast<C>(static_cast<U>(a) - static_cast<U>(b));
  } else {
    return a - b;
  }
}

template <class C>
C Mul(C a, C b) {
  if constexpr (std::is_integral_v<C>) {
    using U = std::make_unsigned_t<C>;
    return static_cast<C>(static_cast<U>(a) * static_cast<U>(b));
  } else {
    return a * b;
  }
}

// Truncation toward zero, limited to I's range; NaN gives 0.
template <class I>
I Saturate(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  if (value <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}

// Rounds halves up: floor(y), plus 1 when the rest is at least 0.5.
inline double RoundHalfUp(double y) {
  double f = std::floor(y);
  return y - f >= 0.5 ? f + 1 : f;
}

}  // namespace EkValueMath
