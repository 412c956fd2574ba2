// Helpers of the FFT tests: reference bit reversal and reference tables, the
// variants' bit-reversal members, and sine-table models.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/fft/ek_fft.h"

// Moves bit b to place bits - 1 - b and drops higher bits: 1 over 4 bits becomes 8. With bits = 0
// the result is 0.
inline int64_t FftRev(int64_t i, int bits) {
  int64_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
  return r;
}

// Reversal table of complex order c: entry i = 2 * rev(i) over c - 2 bits, then 0.
inline std::vector<int32_t> FftTestReversalTable(int c) {
  const int64_t count = int64_t{1} << (c - 2);
  std::vector<int32_t> t(count + 1, 0);
  for (int64_t i = 0; i < count; ++i) t[i] = static_cast<int32_t>(2 * FftRev(i, c - 2));
  return t;
}

// Swap list of order c: pairs (4k, 4d) for k < d ascending, 0, self-reversed 4k descending, 0.
inline std::vector<int32_t> FftTestSwapList(int c) {
  const int64_t count = int64_t{1} << (c - 2);
  std::vector<int32_t> pairs, singles;
  for (int64_t k = 1; k < count; ++k) {
    const int64_t d = FftRev(k, c - 2);
    // Taking just k < d lists each pair once; the partner with k > d falls through both branches.
    if (k < d) {
      pairs.push_back(static_cast<int32_t>(4 * k));
      pairs.push_back(static_cast<int32_t>(4 * d));
    } else if (k == d) {
      // Inserting at the front turns the ascending walk into the descending order the list needs.
      singles.insert(singles.begin(), static_cast<int32_t>(4 * k));
    }
  }
  pairs.push_back(0);
  pairs.insert(pairs.end(), singles.begin(), singles.end());
  pairs.push_back(0);
  return pairs;
}

inline bool FftEnvSlow() {
  const char* v = std::getenv("EK_VEC_SLOW");
  // Unset, empty, or any value beginning with 0 counts as off.
  return v && *v && *v != '0';
}

// The bit-reversal members of the SIMD variants (null where a variant has none).
struct FftBitRevMembers {
  int variant;
  void (*inPlace)(float*, int32_t, const int32_t*);
  void (*copy)(const float*, float*, int32_t, const int32_t*);
  void (*tile)(float*, int32_t, const int32_t*);
  void (*inPlace32f)(float*, int32_t, const int32_t*);
  void (*copy32f)(const float*, float*, int32_t, const int32_t*);
  void (*tile32f)(float*, int32_t, const int32_t*);
  void (*tileCopy32f)(const float*, float*, int32_t, const int32_t*);
  void (*tileCopy)(const float*, float*, int32_t, const int32_t*);
  void (*tile64s)(void*, int32_t, const int32_t*);
  void (*inPlace64f)(double*, int32_t, const int32_t*);
  void (*copy64f)(const double*, double*, int32_t, const int32_t*);
  void (*tile64f)(double*, int32_t, const int32_t*);
  void (*inPlace64fc)(double*, int32_t, const int32_t*);
  void (*copy64fc)(const double*, double*, int32_t, const int32_t*);
  void (*tile64fc)(double*, int32_t, const int32_t*);
};

#define EK_FFT_MEMBERS_COMMON(T)                                                                                   \
  FftBitReverseInPlace_##T, FftBitReverseCopy_##T, FftBitReverseTile_##T, FftBitReverseInPlace32f_##T,             \
      FftBitReverseCopy32f_##T, FftBitReverseTile32f_##T, FftBitReverseTileCopy32f_##T, FftBitReverseTileCopy_##T, \
      FftBitReverseTile64s_##T
#define EK_FFT_MEMBERS_DOUBLE(T)                                                                                 \
  FftBitReverseInPlace64f_##T, FftBitReverseCopy64f_##T, FftBitReverseTile64f_##T, FftBitReverseInPlace64fc_##T, \
      FftBitReverseCopy64fc_##T, FftBitReverseTile64fc_##T

// The members of the variants under test.
inline std::vector<FftBitRevMembers> FftMembersUnderTest() {
  static const FftBitRevMembers kAll[] = {
      {VecVariantSse2, EK_FFT_MEMBERS_COMMON(Sse2), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {VecVariantSse3, EK_FFT_MEMBERS_COMMON(Sse3), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {VecVariantSsse3, EK_FFT_MEMBERS_COMMON(Ssse3), EK_FFT_MEMBERS_DOUBLE(Ssse3)},
      {VecVariantSse41, EK_FFT_MEMBERS_COMMON(Sse41), EK_FFT_MEMBERS_DOUBLE(Sse41)},
      {VecVariantAvx, EK_FFT_MEMBERS_COMMON(Avx), EK_FFT_MEMBERS_DOUBLE(Avx)},
  };
  std::vector<FftBitRevMembers> out;
  for (int v : VecTestVariants()) {
    for (const auto& m : kAll) {
      if (m.variant == v) out.push_back(m);
    }
  }
  return out;
}

// The variant's sizing and building routines.
struct FftSpecRoutines {
  int variant;
  int32_t (*sizes)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
  int32_t (*build)(FftSpecReal32f**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*);
  float* (*sines)(int32_t, float*);
  const int32_t* splitFirst;
  const int32_t* splitTile;
};
#define EK_FFT_SPEC_ROW(T) \
  { VecVariant##T, FftRealSpecSizes_##T, FftBuildRealSpec_##T, FftBuildSines_##T, FftSplitFirst_##T, FftSplitTile_##T }
// Indexes by variant without a range check or a look at the row's variant field, so the rows must
// stay in the numeric order of the VecVariant values.
inline const FftSpecRoutines& FftRoutines(int variant) {
  static const FftSpecRoutines kAll[VecVariantCount] = {EK_FFT_SPEC_ROW(Gen),   EK_FFT_SPEC_ROW(Sse2),
                                                        EK_FFT_SPEC_ROW(Sse3),  EK_FFT_SPEC_ROW(Ssse3),
                                                        EK_FFT_SPEC_ROW(Sse41), EK_FFT_SPEC_ROW(Avx)};
  return kAll[variant];
}

// Quarter-wave sine model of sine order b: sin and cos of 2*pi*m/2^t read as sin(m)
// and sin(m + 2^t/4), folded by symmetry.
inline float FftModelSin(const float* sines, int b, int t, int64_t m) {
  const int64_t size = int64_t{1} << t;
  // The mask wraps m onto the circle, negative values included. For t = 4 and m = 10 the third
  // branch gives -e(2), and with b = 10 that is -sines[128], the sine of 225 degrees.
  m &= size - 1;
  auto e = [&](int64_t i) { return sines[i << (b - t)]; };
  if (m <= size / 4) return e(m);
  if (m <= size / 2) return e(size / 2 - m);
  if (m <= 3 * size / 4) return -e(m - size / 2);
  return -e(size - m);
}
// Adding a quarter circle keeps exact values exact: m = 0 reads the table's last entry, 1, and a
// quarter turn reads entry 0.
inline float FftModelCos(const float* sines, int b, int t, int64_t m) {
  return FftModelSin(sines, b, t, m + (int64_t{1} << t) / 4);
}

// The sine table a record of this order reads, and its sine order.
inline std::vector<float> FftModelSines(int order, int* sineOrder) {
  if (order <= 10) {
    *sineOrder = 10;
    return std::vector<float>(FftStaticSines, FftStaticSines + FftStaticSineCount);
  }
  *sineOrder = order;
  const int64_t n = int64_t{1} << order;
  // The quarter includes both ends, so order 11 has 513 entries.
  std::vector<float> t(n / 4 + 1);
  const double step = 6.283185307179586 / static_cast<double>(n);
  for (int64_t i = 0; i <= n / 4; ++i) {
    // Past the middle of the quarter the cosine of the complement is used, which keeps the
    // argument within pi / 4 and makes the last entry cos(0) = 1 exactly. For order 11 the change
    // comes after i = 256.
    t[i] = i <= n / 8 ? static_cast<float>(std::sin(static_cast<double>(i) * step))
                      : static_cast<float>(std::cos(static_cast<double>(n / 4 - i) * step));
  }
  return t;
}
