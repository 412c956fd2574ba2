// Helpers of the elementary-function tests: bit casts, the functions' tables by
// variant, scalar models of the vector formulas, ulp errors against long double
// and the strided sweep over float bit patterns.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_math.h"
#include "vector/ek_vec_math_tables.h"

namespace vmtest {

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline float F(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}
inline uint64_t Bits64(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}
inline double D(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}

// True under EK_VEC_SLOW=1: full sweeps.
inline bool Slow() {
  const char* s = std::getenv("EK_VEC_SLOW");
  return s && std::strcmp(s, "1") == 0;
}

using MathTest = VecFpStateTest;

// Calls a one-argument function on a vector of inputs.
using UnaryFn = int32_t (*)(const float*, float*, int32_t);
using BinaryFn = int32_t (*)(const float*, const float*, float*, int32_t);
inline std::vector<float> Apply(UnaryFn fn, const std::vector<float>& in, int32_t* status = nullptr) {
  std::vector<float> out(in.size(), F(0x7FBADBADu));
  const int32_t s = fn(in.data(), out.data(), int32_t(in.size()));
  if (status) *status = s;
  return out;
}
inline float One(UnaryFn fn, float x, int32_t* status = nullptr) { return Apply(fn, {x}, status)[0]; }
inline float OnePow(BinaryFn fn, float x, float y, int32_t* status = nullptr) {
  float r = F(0x7FBADBADu);
  const int32_t s = fn(&x, &y, &r, 1);
  if (status) *status = s;
  return r;
}

// Error of r in units of the last place of the float nearest to ref (2^-149 below
// the normal range); NaN and infinity must match exactly (else 1e9).
inline double UlpError(float r, long double ref) {
  if (std::isnan(ref) || std::isnan(r)) return std::isnan(ref) && std::isnan(r) ? 0 : 1e9;
  if (std::isinf(r) || std::fabs(ref) > 3.4028235677973366e38L) {
    if (std::fabs(ref) >= 3.4028235677973366e38L && std::isinf(r) && (r > 0) == (ref > 0)) return 0;
    if (std::isinf(r)) return 1e9;
  }
  int e;
  std::frexp(double(std::fabs(ref)), &e);
  const int ulpExp = std::max(e - 24, -149);
  return double(std::fabs((long double)r - ref) / std::ldexp(1.0L, ulpExp));
}

// Patterns 0, stride, 2 stride, ... below 2^32 (stride 1 under EK_VEC_SLOW=1), in
// chunks: fn(first pattern index, patterns).
inline void Sweep(uint64_t fastStride, const std::function<void(const std::vector<uint32_t>&)>& fn) {
  const uint64_t stride = Slow() ? 1 : fastStride;
  std::vector<uint32_t> chunk;
  chunk.reserve(1 << 16);
  for (uint64_t b = 0; b < (1ull << 32); b += stride) {
    chunk.push_back(uint32_t(b));
    if (chunk.size() == (1u << 16)) {
      fn(chunk);
      chunk.clear();
    }
  }
  if (!chunk.empty()) fn(chunk);
}

// The positive finite numbers among the patterns.
inline std::vector<float> PositiveFinite(const std::vector<uint32_t>& bits) {
  std::vector<float> in;
  for (uint32_t b : bits)
    if (b > 0 && b < 0x7F800000u) in.push_back(F(b));
  return in;
}

// Positive normal patterns: every exponent boundary and its neighbours, the fraction
// boundaries of the logarithm's table, then a pseudo-random sample.
inline std::vector<float> OrdinarySample(size_t randomCount) {
  std::vector<float> v;
  for (uint32_t e = 1; e < 255; ++e) {
    for (uint32_t f : {0u, 1u, 0x3504F2u, 0x3504F3u, 0x3F7FFFu, 0x3F8000u, 0x7FFFFEu, 0x7FFFFFu})
      v.push_back(F((e << 23) | f));
  }
  for (uint32_t k = 0; k < 256; ++k) v.push_back(F(0x3F800000u | (k << 15) | 0x4000u));
  uint32_t s = 0x12345678u;
  while (v.size() < 2048 + randomCount) {
    s = s * 1664525u + 1013904223u;
    const uint32_t b = (s >> 1) % 0x7F000000u + 0x00800000u;
    v.push_back(F(b));
  }
  return v;
}

// ---- scalar models of the vector formulas ---------------------------------------

inline float Log10Model(uint32_t b) {
  const float* tbl = ekvmath::kLog10Table;
  const uint32_t k = (((b & 0x7F8000u) + 0x8000u) & 0xFF0000u) >> 16;
  const float e = float(int32_t(b - 0x3F3F8000u) >> 23);
  const float m = F((b & 0x7FFFFFu) | 0x3F800000u);
  const float mhi = F(Bits(m) & 0xFFFF8000u);
  const float mlo = m - mhi;
  const float R = tbl[4 * k], A = tbl[4 * k + 2], B = tbl[4 * k + 3];
  const float thi = mhi * R - F(0x3EDE0000u), tlo = mlo * R, t = tlo + thi;
  const float Av = e * F(0x3EA00000u) + A, Bv = e * F(0xBC3BECAFu) + B;
  float s1 = thi + Av, c = tlo;
  if (Bv == 0) {
    s1 = s1 + tlo;
    c = 0;
  }
  const float p = ((F(0xC04498E8u) * t + F(0x3FE3509Fu)) * t + F(0xBF93D797u)) * t + F(0x3AD3D366u);
  const float s2 = t * p + Bv + c;
  return s2 + s1;
}

inline float Log10FastModel(uint32_t b) {
  const uint32_t h = ((b & 0x7FFFFFu) + 0x4AFB0Du) & 0x800000u;
  const float f = F((b & 0x7FFFFFu) | (h ^ 0x3F800000u)) - 1.0f;
  const float e = F((((b & 0x7F800000u) + h) >> 23) | 0x4B000000u) - 8388735.0f;
  const float p =
      (((F(0x3D9E345Au) * f + F(0xBDF273EDu)) * f + F(0x3E15AA79u)) * f + F(0xBE5E13BAu)) * f + F(0x3EDE59AFu);
  return p * f + e * F(0x3E9A209Bu);
}

inline float Rsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

// The accurate root of a positive normal x by variant.
inline float SqrtModel(int variant, float x) {
  if (variant == 0 || variant >= 4) return std::sqrt(x);
  if (variant >= 2) {
    const float r0 = Rsqrt(x), y0 = x * r0, h0 = 0.5f * r0;
    const float e = 0.5f - h0 * y0, h1 = h0 + h0 * e, y1 = y0 + y0 * e;
    const float yhi = F(Bits(y1) & 0xFFFF0000u), ylo = y1 - yhi, z = y1;
    const float d = ((yhi * yhi - x) + yhi * ylo) + ylo * z;
    return z - d * h1;
  }
  const float r = F(Bits(Rsqrt(x)) & 0xFFFF8000u), xhi = F(Bits(x) & 0xFFFF8000u), xlo = x - xhi;
  const float a = xhi * r, r2 = r * r;
  const float e = r2 * xlo + (xhi * r2 - 1.0f);
  const float p = (-0.3125f * e + 0.375f) * e - 0.5f;
  return (((e * p) * r) * x + xlo * r) + a;
}

// The fast vector formula of the power function for an ordinary pair.
inline float PowFastModel(float x, float y) {
  const uint32_t xb = Bits(x);
  const double X = x;
  const double E = double(int32_t(Bits64(X) >> 52) - 1023);
  const double m = D((Bits64(X) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const uint32_t j = (((xb & 0x007FC000u) + 0x4000u) & 0x00FF8000u) >> 15;
  const double c = (D(Bits64(m) | 0x000003FF00000000ull) + 17592186044416.0) - 17592186044416.0;
  const double r = (m - c) * ekvmath::kPowLogTable[2 * j + 1];
  const double L = (((0.33333333333238757 * r + -0.4999999999992423) * r) * r + r) +
                   (E * 0.6931471805599453 + ekvmath::kPowLogTable[2 * j]);
  const double T = double(y) * L;
  const double t = T * 184.6649652337873 + 6755399441055744.0;
  const int32_t k = int32_t(uint32_t(Bits64(t)));
  const double kf = t - 6755399441055744.0;
  const float rho = float(T - kf * 0.0054152123481245725);
  const float hi = ekvmath::kPowExpSingle[2 * (k & 127)], lo = ekvmath::kPowExpSingle[2 * (k & 127) + 1];
  const float scale = F(((uint32_t(k) << 16) + 0x3F800000u) & 0x7F800000u);
  return (((rho * rho) * 0.5f + (lo + rho)) * hi + hi) * scale;
}

// Whether the pair takes the fast formula (classification of the SIMD loop).
inline bool PowFastPath(float x, float y) {
  const uint32_t xb = Bits(x), ay = Bits(y) & 0x7FFFFFFFu;
  if (xb - 0x00800000u >= 0x7F000000u || ay > 0x7F800000u) return false;
  const double T = double(y) * std::log(double(x));
  return std::isfinite(T) && std::fabs(T) < 87.3;  // the exact border is left to the model test
}

}  // namespace vmtest
