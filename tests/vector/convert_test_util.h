// Scalar models of the conversion kernels, element by element.
#pragma once

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_vec_convert.h"

namespace cvtmodel {

// Half bits to single precision, exact; NaN payload kept with the quiet bit set.
inline float HalfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000u) << 16;
  const uint32_t e = (h >> 10) & 31, m = h & 0x3FFu;
  if (e == 31) return BitsF(sign | 0x7F800000u | (m << 13) | (m ? 0x400000u : 0));
  const float mag = e ? std::ldexp(float(m | 0x400u), int(e) - 25) : std::ldexp(float(m), -24);
  return sign ? -mag : mag;
}

// Rounds half to even at the 13 low bits, as on the bit pattern.
inline uint32_t RoundAt13(uint32_t b) { return b + 0xFFFu + ((b >> 13) & 1u); }

inline uint16_t Int16ToHalf(int16_t x, bool round) {
  uint32_t b = FBits(float(x));
  if (round) b = RoundAt13(b);
  uint32_t hi = b >> 16, lo = b & 0xFFFFu;
  hi = hi > 0x3800u ? hi - 0x3800u : 0;
  b = ((hi << 16) | lo) >> 13;
  if (x < 0) b |= 0xFFFF8000u;
  return uint16_t(b);  // never saturates: results stay finite
}

inline uint16_t FloatToHalf(float x, bool round) {
  const uint32_t bits = FBits(x), sign = (bits >> 16) & 0x8000u;
  float a = BitsF(bits & 0x7FFFFFFFu);
  uint32_t r;
  if (round) {
    if (!(a != a) && a > 65536.0f) a = 65536.0f;
    r = RoundAt13(FBits(MMul(a, BitsF(0x07800000u)))) >> 13;
    if (r > 0x7FFFu) r = 0x7FFFu;
  } else {
    const float bound = (bits & 0x7FFFFFFFu) < 0x7F800000u ? BitsF(0x477FFFFFu) : 65536.0f;
    if (!(a != a) && a > bound) a = bound;
    r = (FBits(MMul(a, BitsF(0x07800000u))) >> 13) & 0x7FFFu;
  }
  return uint16_t(r | sign);
}

// v x 2^-n, truncated or rounded to nearest even, saturated to [lo, hi].
inline int64_t RoundSat(double v, bool round, int64_t lo, int64_t hi) {
  if (v != v) return 0;
  const double r = round ? std::nearbyint(v) : std::trunc(v);
  if (r <= double(lo)) return lo;
  if (r >= double(hi)) return hi;
  return int64_t(r);
}

inline int16_t HalfToInt16(uint16_t h, bool round, int32_t n) {
  const float f = HalfToFloat(h);
  if (std::isinf(f)) return f > 0 ? 32767 : -32768;
  return int16_t(RoundSat(std::ldexp(double(f), -std::clamp(n, -100, 100)), round, -32768, 32767));
}

// 2^-n by repeated single-precision halving or doubling.
inline float ScaleFactor(int32_t n) {
  float f = 1.0f;
  for (int32_t i = 0; i < std::abs(n) && f != 0.0f && !std::isinf(f); ++i) f = MMul(f, n > 0 ? 0.5f : 2.0f);
  return f;
}

inline int64_t FloatToInt(float x, bool round, int32_t n, int64_t lo, int64_t hi) {
  if (n) x = MMul(x, ScaleFactor(n));
  return RoundSat(double(x), round, lo, hi);
}
inline int64_t DoubleToInt(double x, bool round, int32_t n) {
  if (n) x = x * double(ScaleFactor(n));
  return RoundSat(x, round, INT32_MIN, INT32_MAX);
}

// MXCSR for a scope.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t word) : saved_(_mm_getcsr()) { _mm_setcsr(word); }
  ~ScopedMxcsr() { _mm_setcsr(saved_); }
  ScopedMxcsr(const ScopedMxcsr&) = delete;
  ScopedMxcsr& operator=(const ScopedMxcsr&) = delete;

 private:
  uint32_t saved_;
};
inline constexpr uint32_t kMxcsrDefault = 0x1F80, kRoundTowardZero = 0x6000, kDaz = 0x40, kInvalid = 0x1;

}  // namespace cvtmodel
