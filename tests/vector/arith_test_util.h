// Helpers of the arithmetic, complex, phase and flip tests: kernel tables per
// variant, value generators with special values, and the scalar models of the
// kernels' own arithmetic (estimates refined by one Newton step, as the kernels do).
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_arith.h"

// Kernel tables indexed by dispatch index; null where a variant has no such kernel.
#define EK_SIMD5(name) \
  { nullptr, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }

template <class Fn>
inline std::vector<std::pair<int, Fn>> KernelsUnderTest(const Fn (&table)[6]) {
  std::vector<std::pair<int, Fn>> out;
  for (int v : VecTestVariants()) {
    if (table[v]) out.push_back({v, table[v]});
  }
  return out;
}

inline uint32_t FBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float BitsF(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline uint64_t DBits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}

// Same bits, or both NaN when payloads are not part of the contract.
inline bool SameFloat(float a, float b, bool anyNan = true) {
  if (anyNan && std::isnan(a) && std::isnan(b)) return true;
  return FBits(a) == FBits(b);
}

class ValueGen {
 public:
  explicit ValueGen(uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // Mostly ordinary values of both signs over a wide range; with specials = true
  // also zeros of both signs, infinities, subnormals and NaNs with payloads.
  float Float(bool specials = true) {
    const uint32_t r = Next();
    if (specials && r % 16 == 0) {
      static const uint32_t kSpecial[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x00000001u,
                                          0x807FFFFFu, 0x7FC12345u, 0xFFA00001u, 0x7F800123u, 0x00400000u};
      return BitsF(kSpecial[(r >> 4) % 10]);
    }
    const int exp = 127 - 20 + int((r >> 4) % 41);
    return BitsF((r & 0x80000000u) | (uint32_t(exp) << 23) | (Next() & 0x7FFFFFu));
  }
  double Double(bool specials = true) {
    const uint32_t r = Next();
    if (specials && r % 16 == 0) {
      static const uint64_t kSpecial[] = {0, 0x8000000000000000ull, 0x7FF0000000000000ull, 0xFFF4000000000001ull,
                                          0x0000000000000003ull};
      double d;
      std::memcpy(&d, &kSpecial[(r >> 4) % 5], 8);
      return d;
    }
    return std::ldexp(double(int32_t(Next())), int((r >> 4) % 60) - 60);
  }

 private:
  uint32_t x_;
};

// Scalar models through single SSE operations.
inline float MAdd(float a, float b) { return _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float MSub(float a, float b) { return _mm_cvtss_f32(_mm_sub_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float MMul(float a, float b) { return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float MRsqrt(float s) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s))); }
inline float MRcp(float s) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s))); }
inline float MSqrt(float s) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(s))); }

// y = (-0.5 * (s*r)) * ((s*r)*r - 3) with r the estimate of 1/sqrt(feed).
inline float ModelFastSqrt(float s, float feed) {
  const float r = MRsqrt(feed);
  const float sr = MMul(s, r);
  return MMul(MMul(-0.5f, sr), MSub(MMul(sr, r), 3.0f));
}
inline float ModelFastSqrt(float s) { return ModelFastSqrt(s, s); }

inline float ModelSumSquares(float re, float im) { return MAdd(MMul(re, re), MMul(im, im)); }
inline float MinNormalF() { return BitsF(0x00800000u); }

// Phase of one element as the SIMD kernels compute it.
inline float ModelPhase(float x, float y) {
  const uint32_t ax = FBits(x) & 0x7FFFFFFFu, ay = FBits(y) & 0x7FFFFFFFu;
  const bool swap = int32_t(ay) > int32_t(ax);
  const float n = BitsF(swap ? ax : ay);
  float d = BitsF(swap ? ay : ax);
  if (FBits(d) == 0) d = 2.0f;
  const float r = MRcp(d);
  const float t = MMul(n, MMul(r, MSub(2.0f, MMul(d, r))));
  const float t2 = MMul(t, t);
  float p = MAdd(MMul(0.00856118929f, t2), 0.280504555f);
  p = MAdd(MMul(p, t2), 1.12023401f);
  p = MMul(MAdd(MMul(p, t2), 1.0f), t);
  float q = MAdd(MMul(0.0490175895f, t2), 0.565030992f);
  q = MAdd(MMul(q, t2), 1.45356715f);
  q = MAdd(MMul(q, t2), 1.0f);
  const float qr = MRcp(q);
  float a = MMul(MMul(qr, MSub(2.0f, MMul(q, qr))), p);
  if (swap) a = MSub(1.57079637f, a);
  if (FBits(x) & 0x80000000u) a = MSub(3.14159274f, a);
  return BitsF(FBits(a) | (FBits(y) & 0x80000000u));
}
