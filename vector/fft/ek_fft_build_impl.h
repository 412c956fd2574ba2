// Record sizing, building and the table builders, shared by the variants' sources
// (internal linkage). A variant describes its paths and builders in an FftPlan and
// its sources forward to these routines.
//
// Every twiddle is a sine-table entry copied or negated (the angle folded into the
// first quadrant), never rounded again; only A and B of the forward real tables are
// computed.
#pragma once

#include <cmath>
#include <cstdint>

#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_status.h"
#include "vector/fft/ek_fft.h"
#include "vector/fft/ek_fft_bitrev_impl.h"

namespace {

// Sizes and builds one block holding an FFT's header and tables. FftInit gets the sizes, allocates
// the record and a temporary init buffer, then calls the build, which lays tables end to end,
// reversal and twiddles before the two real-split tables. Sizing and building compute the layout
// separately, so a table that grows in one must grow in the other. FftPlan picks the path by
// order: the header alone up to realMax, only real-split tables up to order 6, one twiddle table
// up to mediumMax, and a recursive large plan above that.
struct FftPlan {
  int32_t realMax;    // highest order of the real kernels alone
  int32_t mediumMax;  // highest order with one twiddle table
  int32_t leafMax;    // highest complex order of a large plan's leaf
  int32_t tileFrom;   // complex order from which tile tables replace the reversal table
  bool generic;       // generic layouts (swap list, six-float twiddles, plain real tables)
  const int32_t* splitFirst;
  const int32_t* splitTile;
  int32_t (*zero)(void*, int32_t);
  float* (*sines)(int32_t, float*);
  int32_t* (*bitReverse)(int32_t, int32_t*);
  float* (*twiddles)(int32_t, const float*, int32_t, float*);
  float* (*realForward)(int32_t, const float*, int32_t, float*);
  float* (*realInverse)(int32_t, const float*, int32_t, float*);
  int32_t* (*tileTables)(int32_t, int32_t, int32_t*);
  void (*largeSizes)(int32_t, int64_t*, int64_t*, int64_t*);
  uint8_t* (*largePlan)(FftSpecReal32f*, int32_t, const float*, int32_t, uint8_t*, uint8_t*);
  uint8_t* (*largeLevel)(FftSpecReal32f*, int32_t, const float*, int32_t, int32_t, uint8_t*, uint8_t*);
};

inline int64_t FftRound32(int64_t x) { return (x + 31) & ~int64_t{31}; }
// Callers pass multiples of 8, so 24 gives 32, while 32 gives 64: an already aligned size still
// gains a full 32 bytes.
inline int64_t FftPad(int64_t x) { return (x + 39) & ~int64_t{31}; }  // x + 32 rounded down to 32
// A multiple of 32 gains 32 bytes (64 gives 96), and values below 4 give 32.
inline int64_t FftReversalRegion(int64_t m) { return ((m & ~int64_t{3}) + 35) & ~int64_t{31}; }

// cos and sin of 2*pi*m/2^t from a quarter-wave table of sine order b >= t >= 2.
inline void FftCosSin(const float* sines, int32_t b, int32_t t, int64_t m, float* c, float* s) {
  const int64_t size = int64_t{1} << t;
  const int64_t q = size / 4;
  // The table is read with stride 2^(b - t), so b below t would shift by a negative count. With b
  // = 10 and t = 4, entry(3) is sines[192].
  const int shift = b - t;
  // Reduces to one turn, so callers may pass products that run past the circle.
  m &= size - 1;
  auto entry = [&](int64_t i) { return sines[i << shift]; };
  // Quadrant borders belong to the lower branch, and entry(q) is the table's last element, hence
  // its N/4 + 1 entries. For t = 4 and m = 6, q is 4, so c = -entry(2) and s = entry(2), the
  // values at 135 degrees.
  if (m <= q) {
    *s = entry(m);
    *c = entry(q - m);
  } else if (m <= 2 * q) {
    *c = -entry(m - q);
    *s = entry(2 * q - m);
  } else if (m <= 3 * q) {
    *c = -entry(3 * q - m);
    *s = -entry(m - 2 * q);
  } else {
    *c = entry(m - 3 * q);
    *s = -entry(size - m);
  }
}

// Quarter wave of N = 2^order points, N/4 + 1 entries (order above 10).
inline float* FftSines(int32_t order, float* table) {
  const int64_t n = int64_t{1} << order;
  const int64_t q = n / 4;
  const double step = 6.283185307179586 / static_cast<double>(n);
  for (int64_t i = 0; i <= q; ++i) {
    // Neither call sees an angle above an eighth of a turn; the upper half takes the cosine of the
    // complement. For order 11 the last entry, i = 512, is cos(0), exactly 1.
    table[i] = i <= n / 8 ? static_cast<float>(std::sin(static_cast<double>(i) * step))
                          : static_cast<float>(std::cos(static_cast<double>(q - i) * step));
  }
  // FftBuildSpec uses this rounded end as the start of the large builders' scratch area.
  return FftRound32(table + q + 1);
}

// One row: cos(2*pi*k*r/2^t) x4 then -sin x4 for r = r0..r0+3.
inline float* FftTwiddleRow(float* f, const float* sines, int32_t b, int32_t t, int64_t k, int64_t r0) {
  for (int lane = 0; lane < 4; ++lane) {
    float c, s;
    // The product is left unreduced. With t = 4, k = 3 and r0 = 0 the lanes ask for m = 0, 3, 6
    // and 9, and 9 folds back from the third quadrant.
    FftCosSin(sines, b, t, k * (r0 + lane), &c, &s);
    f[lane] = c;
    f[4 + lane] = -s;
  }
  return f + 8;
}
// Three rows, k = 1, 2, 3.
inline float* FftTwiddleGroup(float* f, const float* sines, int32_t b, int32_t t, int64_t r0) {
  for (int k = 1; k <= 3; ++k) f = FftTwiddleRow(f, sines, b, t, k, r0);
  return f;
}

// Radix-4 sub-tables of spans 4, 16, ... (and a radix-2 one for odd c), or with
// parityLayout the sizes 2^e, e of c's parity from 4 or 5 up to c.
inline float* FftTwiddlesSimd(int32_t c, const float* sines, int32_t b, float* out, bool parityLayout) {
  const int64_t m = int64_t{1} << c;
  // Sizes up to 8 write nothing, yet the return value still reserves their 2 * m floats.
  if (m > 8) {
    float* f = out;
    if (parityLayout) {
      // Starting at c's parity makes steps of two end exactly on c: c = 7 gives the sizes 32 and
      // 128.
      for (int32_t e = (c & 1) ? 5 : 4; e <= c; e += 2) {
        for (int64_t g = 0; g < (int64_t{1} << e) / 16; ++g) f = FftTwiddleGroup(f, sines, b, e, 4 * g);
      }
    } else {
      int32_t t = 4;
      // The angle order t follows the span, 2^t = 4 * s. For c = 7 the spans are 4 and 16,
      // reaching 64, and the radix-2 rows below cover the last doubling to 128.
      for (int64_t s = 4; 4 * s <= m; s *= 4, t += 2) {
        for (int64_t g = 0; g < s / 4; ++g) f = FftTwiddleGroup(f, sines, b, t, 4 * g);
      }
      if (c & 1) {
        for (int64_t g = 0; g < m / 8; ++g) f = FftTwiddleRow(f, sines, b, c, 1, 4 * g);
      }
    }
  }
  // The end comes from m, not f, because the tables fill less than 2 * m floats: c = 6 writes 24 +
  // 96 = 120 of 128. The sizing counts the full 8 * m bytes.
  return FftRound32(out + 2 * m);
}

// M/4 + 1 records (cos t, -sin t, cos 2t, -sin 2t, cos 3t, -sin 3t), t = 2*pi*i/M.
inline float* FftTwiddlesGen(int32_t c, const float* sines, int32_t b, float* out) {
  // For c = 10 this is 257 records of 24 bytes, 6168 bytes in all, within the 8224 that the large
  // sizing sets aside.
  const int64_t records = (int64_t{1} << c) / 4 + 1;
  float* f = out;
  for (int64_t i = 0; i < records; ++i) {
    for (int k = 1; k <= 3; ++k, f += 2) {
      float co, si;
      FftCosSin(sines, b, c, k * i, &co, &si);
      f[0] = co;
      f[1] = -si;
    }
  }
  return FftRound32(f);
}

// Real-split tables of the SIMD variants: groups of bins 4g+2, 4g+1, 4g+4, 4g+3,
// forward A = 0.5*cos and B = 0.5 - 0.5*sin (in double, rounded once), inverse cos and -sin.
inline float* FftRealTableSimd(int32_t order, const float* sines, int32_t b, float* out, bool forward) {
  // The lanes start at bin 1, so bin 0 has no entry and bin q has one. With order 5, q is 8 and
  // the two groups hold bins 2, 1, 4, 3 and 6, 5, 8, 7.
  static constexpr int kLane[4] = {2, 1, 4, 3};
  const int64_t q = (int64_t{1} << order) / 4;
  for (int64_t g = 0; g < q / 4; ++g) {
    float* f = out + 8 * g;
    for (int lane = 0; lane < 4; ++lane) {
      float c, s;
      FftCosSin(sines, b, order, 4 * g + kLane[lane], &c, &s);
      // Halving a float cosine is exact, so A gains no rounding error. The subtraction in B can
      // round in float, hence the double.
      f[lane] = forward ? 0.5f * c : c;
      f[4 + lane] = forward ? static_cast<float>(0.5 - 0.5 * static_cast<double>(s)) : -s;
    }
  }
  return FftRound32(out + 2 * q);
}

// Real-split tables of the generic variant: plain pairs for bins 0..Q-1, in long double.
inline float* FftRealTableGen(int32_t order, const float* sines, int32_t b, float* out, bool forward) {
  const int64_t q = (int64_t{1} << order) / 4;
  // Bin 0 is stored and bin q is not, the reverse of the SIMD table, so the two layouts cannot be
  // swapped.
  for (int64_t k = 0; k < q; ++k) {
    float c, s;
    FftCosSin(sines, b, order, k, &c, &s);
    if (forward) {
      out[2 * k] = static_cast<float>(0.5L * static_cast<long double>(c));
      out[2 * k + 1] = static_cast<float>(0.5L - 0.5L * static_cast<long double>(s));
    } else {
      out[2 * k] = c;
      out[2 * k + 1] = -s;
    }
  }
  return FftRound32(out + 2 * q);
}

// ---- Large path, SIMD variants.

inline void FftLargeLevelSizesSimd(const FftPlan& plan, int32_t c, int64_t* rec, int64_t* init, int64_t* work) {
  // The recursion reaches the leaf first, and each level adds its column table on the way out. The
  // record size is a sum over the levels, while work keeps the largest of the leaf array and the
  // tiles. FftLargeLevelSimd has to advance by the same amounts.
  const int32_t first = plan.splitFirst[c];
  const int32_t sub = c - first;
  if (sub <= plan.leafMax) {
    *rec = FftPad(8 * (int64_t{1} << sub));
    *init = 0;
    *work = FftRound32(8 * (int64_t{1} << sub));
  } else {
    // Each step must shrink c, so splitFirst has to be at least 1 for orders that leave more than
    // leafMax, or the recursion would not end.
    FftLargeLevelSizesSimd(plan, sub, rec, init, work);
  }
  *rec += 8 * (int64_t{1} << c);
  const int64_t tile = 8 * (int64_t{1} << plan.splitTile[c]);
  if (tile > *work) *work = tile;
}

inline void FftLargeSizesSimd(const FftPlan& plan, int32_t c, int64_t* rec, int64_t* init, int64_t* work) {
  FftLargeLevelSizesSimd(plan, c, rec, init, work);
  // From tileFrom on the work area has a floor of 65536 bytes, however little the split itself
  // needs.
  if (c >= plan.tileFrom && *work < 65536) *work = 65536;
}

// One level: the leaf's twiddles (or the deeper level) at area, then this level's
// column-pass table.
inline uint8_t* FftLargeLevelSimd(const FftPlan& plan, FftSpecReal32f* spec, int32_t c, const float* sines, int32_t b,
                                  int32_t depth, uint8_t* area, uint8_t* scratch) {
  // The area pointer goes down unchanged, so the deepest leaf is written first and each outer
  // level puts its table right behind the deeper one. The sine order b stays the same at each
  // depth; only the angle order shrinks.
  const int32_t first = plan.splitFirst[c];
  const int32_t sub = c - first;
  uint8_t* p;
  if (sub <= plan.leafMax) {
    spec->twiddleTable = spec->OffsetOf(area);
    p = reinterpret_cast<uint8_t*>(plan.twiddles(sub, sines, b, reinterpret_cast<float*>(area)));
  } else {
    p = plan.largeLevel(spec, sub, sines, b, depth + 1, area, scratch);
  }
  spec->levelTwiddles[depth] = spec->OffsetOf(p);
  const int64_t e = int64_t{1} << sub;
  // Columns are written in blocks of w. A row holds four columns, so with w below 4 the loops
  // would write nothing.
  const int64_t w = int64_t{1} << (plan.splitTile[c] - first);
  float* f = reinterpret_cast<float*>(p);
  auto run = [&](int32_t t, int k, int64_t col, int64_t j) { f = FftTwiddleRow(f, sines, b, t, k, col + e * j); };
  for (int64_t block = 0; block < e; block += w) {
    // The loop nesting is the storage order. For sub = 10 and c = 15 the radix-4 stages have angle
    // orders 12 and 14 with 1 and 4 values of j; the odd remaining bit becomes the radix-2 stage
    // of order 15 below, with 16 values of j.
    for (int32_t i = sub + 2; i <= c; i += 2) {
      for (int64_t j = 0; j < (int64_t{1} << (i - sub - 2)); ++j) {
        for (int64_t g = 0; g < w / 4; ++g) {
          for (int k = 1; k <= 3; ++k) run(i, k, block + 4 * g, j);
        }
      }
    }
    if (first & 1) {
      for (int64_t j = 0; j < (int64_t{1} << (first - 1)); ++j) {
        for (int64_t g = 0; g < w / 4; ++g) run(c, 1, block + 4 * g, j);
      }
    }
  }
  // The stages leave 2 * e floats of this region unfilled, so the step is the sized 8 * 2^c bytes
  // and not the final f. For sub = 10 and c = 15 they write 63488 of 65536 floats.
  return p + 8 * (int64_t{1} << c);
}

inline uint8_t* FftLargePlanSimd(const FftPlan& plan, FftSpecReal32f* spec, int32_t c, const float* sines, int32_t b,
                                 uint8_t* area, uint8_t* scratch) {
  // Relies on FftBuildSpec having set bitRevTable before it calls largePlan. The same region takes
  // either the reversal table or the tile tables.
  int32_t* table = const_cast<int32_t*>(spec->BitRevTable());
  if (c < plan.tileFrom) {
    plan.bitReverse(c, table);
  } else {
    plan.tileTables(c, 6, table);
  }
  return plan.largeLevel(spec, c, sines, b, 0, area, scratch);
}

// ---- Large path, generic variant.

inline constexpr int64_t kFftGenBlockTwiddleBytes = 8224;  // region of the 1024-point twiddles

inline void FftLargeLevelSizesGen(const FftPlan& plan, int32_t c, int64_t* rec, int64_t* init, int64_t* work) {
  const int32_t first = plan.splitFirst[c];
  // A zero split stands for 1024-point blocks plus a combine table, with no init or work area. For
  // c = 11 that is 4096 + 8224 = 12320 bytes.
  if (first == 0) {
    *rec = FftRound32(8 * ((int64_t{1} << c) / 4)) + kFftGenBlockTwiddleBytes;
    *init = 0;
    *work = 0;
    return;
  }
  const int64_t a = int64_t{1} << first;
  const int32_t sub = c - first;
  if (sub > 10 && plan.splitFirst[sub] != 0) {
    FftLargeLevelSizesGen(plan, sub, rec, init, work);
  } else if (sub == 11 || sub == 12) {
    *rec = FftRound32(8 * ((int64_t{1} << sub) / 4)) + kFftGenBlockTwiddleBytes;
    *init = 0;
    *work = 0;
  } else {
    *rec = FftPad(8 * (int64_t{1} << sub));
    *init = 0;
    *work = 0;
  }
  *rec += FftPad(8 * a) + 8 * (int64_t{1} << c);
  *init += FftReversalRegion(a) + 32 * a;
  // Four columns of a complex values at 8 bytes make 32 * a. The init figure also counts the swap
  // list and adds up over the levels, while work keeps only the largest level.
  if (32 * a > *work) *work = 32 * a;
}

inline void FftLargeSizesGen(const FftPlan& plan, int32_t c, int64_t* rec, int64_t* init, int64_t* work) {
  FftLargeLevelSizesGen(plan, c, rec, init, work);
}

// The 1024-point block twiddles at area and the combine table of complex order c.
inline uint8_t* FftGenUnsplit(FftSpecReal32f* spec, int32_t c, const float* sines, int32_t b, uint8_t* area) {
  spec->twiddleTable = spec->OffsetOf(area);
  float* f = FftTwiddlesGen(10, sines, b, reinterpret_cast<float*>(area));
  spec->combineTable = spec->OffsetOf(f);
  // Passing false stores plain cos and -sin instead of the halved forward values. For c = 11 the
  // combine table has 512 pairs, 4096 bytes.
  return reinterpret_cast<uint8_t*>(FftRealTableGen(c, sines, b, f, false));
}

inline uint8_t* FftLargeLevelGen(const FftPlan& plan, FftSpecReal32f* spec, int32_t c, const float* sines, int32_t b,
                                 int32_t depth, uint8_t* area, uint8_t* scratch) {
  // The record gets the inner tables first, then the a-point twiddles, then this level's column
  // values. A deeper level finishes before this one touches scratch, so both can use that area
  // from its start.
  const int32_t first = plan.splitFirst[c];
  const int64_t a = int64_t{1} << first;
  const int32_t sub = c - first;
  uint8_t* p;
  if (sub <= 10) {
    spec->twiddleTable = spec->OffsetOf(area);
    p = reinterpret_cast<uint8_t*>(FftTwiddlesGen(sub, sines, b, reinterpret_cast<float*>(area)));
  } else if (sub == 11 || sub == 12) {
    p = FftGenUnsplit(spec, sub, sines, b, area);
  } else {
    p = plan.largeLevel(spec, sub, sines, b, depth + 1, area, scratch);
  }
  spec->levelBlockTwiddles[depth] = spec->OffsetOf(p);
  p = reinterpret_cast<uint8_t*>(FftTwiddlesGen(first, sines, b, reinterpret_cast<float*>(p)));
  spec->levelTwiddles[depth] = spec->OffsetOf(p);

  // Rows in bit-reversed order: four columns of a values in natural order in the
  // scratch area, reversed in place, then interleaved by column into the record.
  float* rows = reinterpret_cast<float*>(scratch);
  // The list sits behind the four columns and is made once, since each column has the same length
  // a.
  int32_t* list = reinterpret_cast<int32_t*>(scratch + 32 * a);
  FftSwapList(first, list);
  float* out = reinterpret_cast<float*>(p);
  const int64_t runs = (int64_t{1} << sub) / 4;
  for (int64_t g = 0; g < runs; ++g) {
    for (int lane = 0; lane < 4; ++lane) {
      float* column = rows + 2 * a * lane;
      const int64_t col = 4 * g + lane;
      for (int64_t i = 0; i < a; ++i) {
        float co, si;
        FftCosSin(sines, b, c, col * i, &co, &si);
        column[2 * i] = co;
        column[2 * i + 1] = -si;
      }
      // Only the row order changes here, not the values: with a = 4, rows 0, 1, 2, 3 become 0, 2,
      // 1, 3.
      FftBitReverseInPlace_Gen(column, static_cast<int32_t>(a), list);
    }
    for (int64_t i = 0; i < a; ++i) {
      for (int lane = 0; lane < 4; ++lane, out += 2) {
        // Puts the same row of four neighbouring columns side by side. Over the runs this fills a
        // * 2^sub complex values, the 8 * 2^c bytes returned below.
        out[0] = rows[2 * a * lane + 2 * i];
        out[1] = rows[2 * a * lane + 2 * i + 1];
      }
    }
  }
  return p + 8 * (int64_t{1} << c);
}

inline uint8_t* FftLargePlanGen(const FftPlan& plan, FftSpecReal32f* spec, int32_t c, const float* sines, int32_t b,
                                uint8_t* area, uint8_t* scratch) {
  plan.bitReverse(c, const_cast<int32_t*>(spec->BitRevTable()));
  if (plan.splitFirst[c] == 0) return FftGenUnsplit(spec, c, sines, b, area);
  return plan.largeLevel(spec, c, sines, b, 0, area, scratch);
}

// ---- Sizes, build and init.

inline bool FftKnownFlag(int32_t flag) {
  // The switch in FftBuildSpec lists the same flags, so a new one has to be added in both places.
  return flag == FftScaleNone || flag == FftScaleBoth || flag == FftScaleForward || flag == FftScaleInverse;
}

// Work area of a record (without the 32 bytes of alignment room): none for the
// real and small kernels and the generic medium path, one complex array for the
// SIMD medium path, the large plan's own figure above.
inline int64_t FftWorkBytes(const FftPlan& plan, int32_t order) {
  if (order <= plan.realMax || order <= 6) return 0;
  const int32_t c = order - 1;
  // A SIMD medium order 7 has c = 6 and needs 8 * 64 = 512 bytes.
  if (order <= plan.mediumMax) return plan.generic ? 0 : FftRound32(8 * (int64_t{1} << c));
  int64_t level = 0, init = 0, work = 0;
  plan.largeSizes(c, &level, &init, &work);
  return work;
}

inline int32_t FftSpecSizes(const FftPlan& plan, int32_t order, int32_t* recordBytes, int32_t* initBytes,
                            int32_t* workBytes, int32_t flag) {
  if (order < 0 || order > FftMaxOrder) return VecErrTransformOrder;
  if (!recordBytes || !initBytes || !workBytes) return VecErrNullPointer;
  if (!FftKnownFlag(flag)) return VecErrScalingFlag;
  // Tested last, so for orders between the two limits a null pointer or a bad flag is reported
  // first.
  if (order > FftMaxBuiltOrder) return VecErrTransformOrder;
  // Orders up to realMax keep these figures: no tables and no init buffer.
  int64_t rec = 116, init = 0;
  const int64_t work = FftWorkBytes(plan, order);
  if (order > plan.realMax) {
    const int32_t c = order - 1;
    const int64_t m = int64_t{1} << c;
    const int64_t q = m / 2;
    int64_t level = 0, levelInit = 0, levelWork = 0;
    if (order > 6 && order <= plan.mediumMax) {
      level = FftPad(8 * m) + FftReversalRegion(m);
    } else if (order > plan.mediumMax) {
      plan.largeSizes(c, &level, &levelInit, &levelWork);
      level += FftReversalRegion(m);
    }
    // Each real-split table is q pairs of floats, 8 * q bytes. For order 7 on the medium path m is
    // 64 and q is 32: level is 544 + 96 = 640, and the record is 640 + 512 + 128 = 1280 bytes.
    rec = level + 2 * FftRound32(8 * q) + 128;
    // Higher orders compute their own sine table of q + 1 floats; the last 32 bytes leave room to
    // align the buffer. Order 11 takes 2080 + 32 bytes plus the large plan's scratch.
    if (order > 10) init = FftReversalRegion(4 * q) + levelInit + 32;
  }
  *recordBytes = static_cast<int32_t>(rec);
  *initBytes = static_cast<int32_t>(init);
  *workBytes = static_cast<int32_t>(work > 0 ? work + 32 : 0);
  return VecOk;
}

inline int32_t FftBuildSpec(const FftPlan& plan, FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint,
                            uint8_t* block, uint8_t* initBuffer) {
  if (!spec) return VecErrNullPointer;
  if (order < 0 || order > FftMaxBuiltOrder) return VecErrTransformOrder;
  if (!block) return VecErrNullPointer;
  auto* rec = reinterpret_cast<FftSpecReal32f*>(FftRound32(block));
  // Clearing comes before any field is set, because later steps fill in only the scale flags and
  // table offsets their path uses.
  plan.zero(rec, FftHeaderBytes);
  rec->owned = 0;
  rec->order = order;
  rec->hint = hint;
  const int64_t n = int64_t{1} << order;
  switch (flag) {
    case FftScaleNone: rec->id = FftSpecId; break;
    case FftScaleBoth:
      rec->id = FftSpecId;
      rec->scaleForward = rec->scaleInverse = 1;
      // Applied in both directions, the factor multiplies to 1/n. Order 10 gives 1/32 each way,
      // against 1/1024 for a single scaled direction below.
      rec->scaleFactor = static_cast<float>(1.0L / static_cast<long double>(std::sqrt(static_cast<double>(n))));
      break;
    case FftScaleForward:
    case FftScaleInverse:
      rec->id = FftSpecId;
      rec->scaleFactor = static_cast<float>(1.0L / static_cast<long double>(n));
      (flag == FftScaleForward ? rec->scaleForward : rec->scaleInverse) = 1;
      break;
    // The record is left with a zero id, and the caller's pointer is not written.
    default: rec->id = 0; return VecErrScalingFlag;
  }
  // Kept without the 32 bytes of alignment room that FftSpecSizes adds to its own result.
  rec->workBytes = static_cast<int32_t>(FftWorkBytes(plan, order));
  if (order <= plan.realMax) {
    *spec = rec;
    return VecOk;
  }
  // Orders up to 10 read the static table by stride, so they may come with a null init buffer.
  const float* sines = FftStaticSines;
  int32_t sineOrder = FftStaticSineOrder;
  uint8_t* scratch = nullptr;
  if (order > 10) {
    if (!initBuffer) return VecErrNullPointer;
    float* table = FftRound32(reinterpret_cast<float*>(initBuffer));
    // The sines must be complete before any table builder runs, since the builders copy from them.
    scratch = reinterpret_cast<uint8_t*>(plan.sines(order, table));
    sines = table;
    sineOrder = order;
  }
  const int32_t c = order - 1;
  const int64_t m = int64_t{1} << c;
  uint8_t* const header = reinterpret_cast<uint8_t*>(rec);
  uint8_t* next;
  if (order <= 6) {
    // These orders have no reversal or twiddle table, so the real-split tables follow the header
    // directly.
    next = FftRound32(header + FftHeaderBytes);
  } else if (order <= plan.mediumMax) {
    rec->bitRevTable = FftHeaderBytes;
    int32_t* twiddles = plan.bitReverse(c, reinterpret_cast<int32_t*>(header + FftHeaderBytes));
    rec->twiddleTable = rec->OffsetOf(twiddles);
    next = reinterpret_cast<uint8_t*>(plan.twiddles(c, sines, sineOrder, reinterpret_cast<float*>(twiddles)));
  } else {
    rec->bitRevTable = FftHeaderBytes;
    // The start comes from the region formula, because largePlan returns only the end of its last
    // table. FftSpecSizes adds the same region for m.
    uint8_t* area = FftRound32(header + FftHeaderBytes + FftReversalRegion(m));
    next = plan.largePlan(rec, c, sines, sineOrder, area, scratch);
  }
  rec->realForwardTable = rec->OffsetOf(next);
  // The forward builder's return value is where the inverse table begins, so the order of these
  // two calls is fixed.
  float* inverse = plan.realForward(order, sines, sineOrder, reinterpret_cast<float*>(next));
  rec->realInverseTable = rec->OffsetOf(inverse);
  plan.realInverse(order, sines, sineOrder, inverse);
  *spec = rec;
  return VecOk;
}

inline int32_t FftInit(int32_t (*sizes)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*),
                       int32_t (*build)(FftSpecReal32f**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*),
                       FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint) {
  if (!spec) return VecErrNullPointer;
  int32_t recordBytes = 0, initBytes = 0, workBytes = 0;
  int32_t status = sizes(order, flag, hint, &recordBytes, &initBytes, &workBytes);
  if (status != VecOk) return status;
  auto* block = static_cast<uint8_t*>(VecAlignedMalloc(recordBytes));
  if (!block) return VecErrAllocation;
  uint8_t* init = nullptr;
  // When no init buffer is needed, the build receives null.
  if (initBytes >= 1) {
    init = static_cast<uint8_t*>(VecAlignedMalloc(initBytes));
    if (!init) {
      VecAlignedFree(block);
      return VecErrAllocation;
    }
  }
  FftSpecReal32f* rec = nullptr;
  status = build(&rec, order, flag, hint, block, init);
  // Sines and scratch serve only the build; the record holds its own copies of the values, so the
  // buffer can go on success and failure alike.
  VecAlignedFree(init);
  if (status != VecOk) {
    VecAlignedFree(block);
    return status;
  }
  // Set after the build, which writes 0 here. It tells a block allocated by this routine from one
  // a caller supplied, and the caller's pointer is written only once nothing can fail.
  rec->owned = 1;
  *spec = rec;
  return VecOk;
}

}  // namespace

// The sizing, building and table routines of one variant, over its plan kPlan.
#define EK_FFT_SPEC_DEFINITIONS(T, KIND)                                                                         \
  int32_t FftRealSpecSizes_##T(int32_t order, int32_t flag, int32_t, int32_t* recordBytes, int32_t* initBytes,   \
                               int32_t* workBytes) {                                                             \
    return FftSpecSizes(kPlan, order, recordBytes, initBytes, workBytes, flag);                                  \
  }                                                                                                              \
  int32_t FftBuildRealSpec_##T(FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* block, \
                               uint8_t* initBuffer) {                                                            \
    return FftBuildSpec(kPlan, spec, order, flag, hint, block, initBuffer);                                      \
  }                                                                                                              \
  int32_t FftInitReal32f_##T(FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint) {                 \
    return FftInit(FftRealSpecSizes_##T, FftBuildRealSpec_##T, spec, order, flag, hint);                         \
  }                                                                                                              \
  int32_t FftZeroBytes_##T(void* bytes, int32_t count) {                                                         \
    if (!bytes) return VecErrNullPointer;                                                                        \
    if (count < 1) return VecErrLength;                                                                          \
    VecZeroBytes_##T(bytes, count);                                                                              \
    return VecOk;                                                                                                \
  }                                                                                                              \
  float* FftBuildSines_##T(int32_t order, float* table) { return FftSines(order, table); }                       \
  void FftLargeSpecSizes_##T(int32_t c, int64_t* recordBytes, int64_t* initBytes, int64_t* workBytes) {          \
    FftLargeSizes##KIND(kPlan, c, recordBytes, initBytes, workBytes);                                            \
  }                                                                                                              \
  uint8_t* FftBuildLargePlan_##T(FftSpecReal32f* spec, int32_t c, const float* sines, int32_t sineOrder,         \
                                 uint8_t* area, uint8_t* scratch) {                                              \
    return FftLargePlan##KIND(kPlan, spec, c, sines, sineOrder, area, scratch);                                  \
  }                                                                                                              \
  uint8_t* FftBuildLargeLevel_##T(FftSpecReal32f* spec, int32_t c, const float* sines, int32_t sineOrder,        \
                                  int32_t depth, uint8_t* area, uint8_t* scratch) {                              \
    return FftLargeLevel##KIND(kPlan, spec, c, sines, sineOrder, depth, area, scratch);                          \
  }
