// Real FFT, Gen variant: record sizing and building, its table builders,
// Free and the size query, the generic complex core (swap-list bit reversal, passes),
// the large-order transforms and the radix-2 combine. Single-precision data, double
// intermediates within each butterfly.
#include "vector/ek_vec_arith.h"
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Gen[FftSplitCount] = {0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  6, 7,
                                                  8, 8, 8, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
// Every entry is zero, so no order of this variant has a tile split.
const int32_t FftSplitTile_Gen[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {
// tileFrom is 31, one past the last complex order listed in the split tables, and tileTables is
// null, in line with the all-zero tile table.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Gen,
    .mediumMax = FftMediumMax_Gen,
    .leafMax = FftMediumMax_Gen - 1,
    .tileFrom = 31,
    .generic = true,
    .splitFirst = FftSplitFirst_Gen,
    .splitTile = FftSplitTile_Gen,
    .zero = FftZeroBytes_Gen,
    .sines = FftBuildSines_Gen,
    .bitReverse = FftBuildBitReverseTable_Gen,
    .twiddles = FftBuildTwiddles_Gen,
    .realForward = FftBuildRealForwardTable_Gen,
    .realInverse = FftBuildRealInverseTable_Gen,
    .tileTables = nullptr,
    .largeSizes = FftLargeSpecSizes_Gen,
    .largePlan = FftBuildLargePlan_Gen,
    .largeLevel = FftBuildLargeLevel_Gen,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Gen, Gen)

float* FftBuildRealForwardTable_Gen(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  // True selects the forward table, false the inverse one. The two are not interchangeable: the
  // forward split works with 0.5 cos and 0.5 - 0.5 sin, the inverse with cos and -sin.
  return FftRealTableGen(order, sines, sineOrder, out, true);
}
float* FftBuildRealInverseTable_Gen(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableGen(order, sines, sineOrder, out, false);
}
float* FftBuildTwiddles_Gen(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  return FftTwiddlesGen(c, sines, sineOrder, out);
}
int32_t* FftBuildBitReverseTable_Gen(int32_t c, int32_t* out) { return FftSwapList(c, out); }

// Clears the id before any release, so a record living in the caller's memory (owned not 1) is
// rejected with VecErrWrongObject if it is freed or queried again. Only a record marked as owned
// is handed to VecAlignedFree.
int32_t FftFreeReal32f_Gen(FftSpecReal32f* spec) {
  if (!spec) return VecErrNullPointer;
  if (spec->id != FftSpecId) return VecErrWrongObject;
  const int32_t owned = spec->owned;
  spec->id = 0;
  if (owned == 1) VecAlignedFree(spec);
  return VecOk;
}

// The extra 32 bytes leave room for the driver to round the caller's buffer up to a 32-byte
// boundary, which can skip up to 31 bytes. A size of 0 means that the transform needs no buffer.
int32_t FftGetBufferSizeReal32f_Gen(const FftSpecReal32f* spec, int32_t* bytes) {
  if (!spec || !bytes) return VecErrNullPointer;
  if (spec->id != FftSpecId) return VecErrWrongObject;
  *bytes = spec->workBytes >= 1 ? spec->workBytes + 32 : 0;
  return VecOk;
}

// ---- Generic complex core.

void FftBitReverseInPlace_Gen(float* data, int32_t n, const int32_t* list) { FftListInPlace<8>(data, n, list); }

void FftBitReverseCopy_Gen(const float* src, float* dst, int32_t n, const int32_t* list) {
  FftListCopy<8>(src, dst, n, list);
}

namespace {

// A butterfly keeps its intermediate values in double and rounds each result once,
// when it is stored back into the float array.
struct FftCx {
  double re, im;
};

// The index counts complex values, so value i occupies floats 2i and 2i + 1.
inline FftCx Load(const float* d, int64_t i) { return {d[2 * i], d[2 * i + 1]}; }
inline void Store(float* d, int64_t i, FftCx v) {
  d[2 * i] = static_cast<float>(v.re);
  d[2 * i + 1] = static_cast<float>(v.im);
}
inline FftCx operator+(FftCx a, FftCx b) { return {a.re + b.re, a.im + b.im}; }
inline FftCx operator-(FftCx a, FftCx b) { return {a.re - b.re, a.im - b.im}; }
inline FftCx operator*(FftCx w, FftCx b) { return {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re}; }
// t1 - i*t3 (forward) or t1 + i*t3 (inverse), and the other one.
inline FftCx MinusI(FftCx a, FftCx t) { return {a.re + t.im, a.im - t.re}; }
inline FftCx PlusI(FftCx a, FftCx t) { return {a.re - t.im, a.im + t.re}; }

// Decimation in time on bit-reversed input: a span-4 stage, a radix-2 span-8 stage
// for odd orders, then radix-4 stages up to span 4096. The inverse conjugates every
// twiddle and exchanges the rotations.
template <bool kInverse>
void Passes(float* x, int32_t n, const float* twiddles) {
  // The down flag names the output that takes -i in the forward transform; the inverse swaps the
  // two rotations, so the butterflies below need no separate inverse form.
  auto rotate = [](FftCx a, FftCx t, bool down) { return down != kInverse ? MinusI(a, t) : PlusI(a, t); };
  // The twiddles of this stage are all 1, so no table is read. Because the input is bit-reversed,
  // x1 holds the sample two places after x0 in natural order, which is why x0 pairs with x1 and x2
  // with x3.
  for (int64_t r = 0; r + 4 <= n; r += 4) {
    const FftCx x0 = Load(x, r), x1 = Load(x, r + 1), x2 = Load(x, r + 2), x3 = Load(x, r + 3);
    const FftCx t0 = x0 + x1, t1 = x0 - x1, t2 = x2 + x3, t3 = x2 - x3;
    Store(x, r, t0 + t2);
    Store(x, r + 2, t0 - t2);
    Store(x, r + 1, rotate(t1, t3, true));
    Store(x, r + 3, rotate(t1, t3, false));
  }
  int32_t order = 0;
  while ((int64_t{1} << order) < n) ++order;
  // Radix-4 stages multiply the span by 4, so from span 4 they reach only even orders. One
  // doubling to span 8 fixes the parity: n = 512 runs spans 4, 8, 32, 128, 512, while n = 1024
  // runs 4, 16, 64, 256, 1024.
  if ((order & 1) && n >= 8) {
    // Records hold six floats, w1, w2 and w3, and record j belongs to angle j/n of a turn. Record
    // n/8 is therefore the eighth turn, whatever n is.
    const float* rec = twiddles + 6 * (n / 8);
    const double q = rec[0];
    const double s = rec[1];  // -sin(pi/4)
    const FftCx w1 = kInverse ? FftCx{q, q} : FftCx{q, -q};
    const FftCx w3 = kInverse ? FftCx{s, -s} : FftCx{s, s};
    for (int64_t r = 0; r < n; r += 8) {
      for (int k = 0; k < 4; ++k) {
        const FftCx b = Load(x, r + k + 4);
        FftCx v = b;
        if (k == 1) v = w1 * b;
        if (k == 2) v = kInverse ? FftCx{-b.im, b.re} : FftCx{b.im, -b.re};
        if (k == 3) v = w3 * b;
        const FftCx a = Load(x, r + k);
        Store(x, r + k, a + v);
        Store(x, r + k + 4, a - v);
      }
    }
  }
  // The table must have been built for exactly this n, since a stage of a given span reads every
  // (n/span)-th record. With n = 1024 and span 64 the stride is 16, so k = 3 uses record 48.
  for (int64_t span = (order & 1) ? 32 : 16; span <= n && span <= 4096; span *= 4) {
    const int64_t q = span / 4;
    const int64_t stride = n / span;
    for (int64_t r = 0; r < n; r += span) {
      for (int64_t k = 0; k < q; ++k) {
        const FftCx a = Load(x, r + k);
        // Bit reversal puts the samples of residue 2 modulo 4 in the second quarter and those of
        // residue 1 in the third. That is why b takes w2 and d1 takes w1; exchanging them would
        // break the transform.
        FftCx b = Load(x, r + k + q), d1 = Load(x, r + k + 2 * q), d3 = Load(x, r + k + 3 * q);
        if (k != 0) {
          const float* rec = twiddles + 6 * k * stride;
          const double sign = kInverse ? -1.0 : 1.0;
          const FftCx w1{rec[0], sign * rec[1]}, w2{rec[2], sign * rec[3]}, w3{rec[4], sign * rec[5]};
          b = w2 * b;
          d1 = w1 * d1;
          d3 = w3 * d3;
        }
        const FftCx t0 = a + b, t1 = a - b, t2 = d1 + d3, t3 = d1 - d3;
        Store(x, r + k, t0 + t2);
        Store(x, r + k + 2 * q, t0 - t2);
        Store(x, r + k + q, rotate(t1, t3, true));
        Store(x, r + k + 3 * q, rotate(t1, t3, false));
      }
    }
  }
}

}  // namespace

void FftComplexForwardPasses_Gen(float* data, int32_t n, const float* twiddles) { Passes<false>(data, n, twiddles); }
void FftComplexInversePasses_Gen(float* data, int32_t n, const float* twiddles) { Passes<true>(data, n, twiddles); }

// ---- Large orders.

namespace {

// w * b, or conj(w) * b.
template <bool kInv>
inline FftCx MulW(FftCx w, FftCx b) {
  if (kInv) return {w.re * b.re + w.im * b.im, w.re * b.im - w.im * b.re};
  return {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
}

// Joins finished transforms of block points into one of n points, doubling B each round. Needs
// bit-reversed block order, n/block a power of two, and a strip whose half divides B/2, since the
// inner loops run whole strips. For n = 4096 and block = 1024, the first round makes two joins of
// 2048 points with step 2, the second a single join with step 1.
template <bool kInv>
void Combine(float* data, int64_t n, int64_t block, const float* tw, int64_t strip) {
  if (n / block < 2) return;
  const int64_t width = strip / 2;
  for (int64_t B = block; 2 * B <= n; B *= 2) {
    const int64_t step = n / (2 * B);
    // One strip of k is carried through all the groups before the next strip starts, so the groups
    // share the same short run of twiddles.
    for (int64_t k0 = 0; k0 < B / 2; k0 += width) {
      for (int64_t q = 0; q < n / (2 * B); ++q) {
        float* P = data + 4 * q * B;
        float* Q = P + 2 * B;
        auto join = [&](int64_t k, FftCx v) {
          const FftCx p = Load(P, k);
          Store(P, k, {p.re + v.re, p.im + v.im});
          Store(Q, k, {p.re - v.re, p.im - v.im});
        };
        for (int64_t k = k0; k < k0 + width; ++k) join(k, MulW<kInv>(Load(tw, k * step), Load(Q, k)));
        // The upper half of the k range reuses the twiddles of the lower half: moving k by B/2 is
        // a quarter turn, which is a factor of -i forward and +i inverse. The table thus needs
        // only n/4 entries.
        for (int64_t k = k0 + B / 2; k < k0 + B / 2 + width; ++k) {
          const FftCx v = MulW<kInv>(Load(tw, (k - B / 2) * step), Load(Q, k));
          join(k, kInv ? FftCx{-v.im, v.re} : FftCx{v.im, -v.re});  // times +i or -i
        }
      }
    }
  }
}

// Called on leaf blocks only, before they are joined. The transform is linear, so scaling each
// leaf once scales the whole result, and the large path of the driver returns without scaling
// again.
template <bool kInv>
void Scale(const FftSpecReal32f* spec, float* data, int64_t n) {
  if ((kInv ? spec->scaleInverse : spec->scaleForward) != 0) {
    VecMulScalarInPlace32f_Gen(spec->scaleFactor, data, static_cast<int32_t>(2 * n));
  }
}

// 1024-point blocks from the last to the first, then radix-2 joins.
template <bool kInv>
void Unsplit(const FftSpecReal32f* spec, float* data, int64_t n) {
  for (int64_t b = n / 1024 - 1; b >= 0; --b) {
    Passes<kInv>(data + 2048 * b, 1024, spec->TwiddleTable());
    Scale<kInv>(spec, data + 2048 * b, 1024);
  }
  Combine<kInv>(data, n, 1024, spec->CombineTable(), 256);
}

// Splits 2^c bit-reversed points into R blocks of M, transforms each block in place, then runs
// R-point transforms across the blocks. For c = 20, s is 10, giving 1024 blocks of 1024 points.
// For c = 23, the blocks have order 13, which has its own split, so the function recurses with the
// next depth's tables.
template <bool kInv>
void Step(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  const int32_t s = FftSplitFirst_Gen[c];
  const int64_t M = int64_t{1} << (c - s), R = int64_t{1} << s;
  for (int64_t r = 0; r < R; ++r) {
    float* block = data + 2 * r * M;
    // The twiddle table serves whichever leaf size is used, M here or 1024 in Unsplit, so it has
    // to match the split chosen for this order.
    if (c - s <= 10) {
      Passes<kInv>(block, static_cast<int32_t>(M), spec->TwiddleTable());
      Scale<kInv>(spec, block, M);
    } else if (FftSplitFirst_Gen[c - s] != 0) {
      Step<kInv>(spec, block, c - s, depth + 1, work);
    } else {
      Unsplit<kInv>(spec, block, M);
    }
  }
  // Columns m0..m0+3 times their twiddles into four R-point columns, transformed, back.
  const float* T = spec->LevelTwiddles(depth);
  const float* columnTwiddles = spec->LevelBlockTwiddles(depth);
  // T is read strictly in sequence, four complex twiddles per row and R rows per group of columns,
  // so the loop order must match the table layout. The work area holds 4R complex values and can
  // be shared with the recursive calls, which have finished by now.
  for (int64_t m0 = 0; m0 < M; m0 += 4) {
    for (int64_t r = 0; r < R; ++r, T += 8) {
      for (int i = 0; i < 4; ++i) Store(work, i * R + r, MulW<kInv>(Load(T, i), Load(data, r * M + m0 + i)));
    }
    // Row order across the blocks is still bit-reversed, as Passes expects, so each column comes
    // out in natural order and goes back without another permutation.
    for (int i = 0; i < 4; ++i) Passes<kInv>(work + 2 * i * R, static_cast<int32_t>(R), columnTwiddles);
    for (int64_t r = 0; r < R; ++r) {
      for (int i = 0; i < 4; ++i) Store(data, r * M + m0 + i, Load(work, i * R + r));
    }
  }
}

template <bool kInv>
void Main(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  const int32_t n = int32_t{1} << c;
  // The whole array is bit-reversed once here; the later steps work in place on dst and depend on
  // that order.
  if (src == dst) {
    FftBitReverseInPlace_Gen(dst, n, spec->BitRevTable());
  } else {
    FftBitReverseCopy_Gen(src, dst, n, spec->BitRevTable());
  }
  if (FftSplitFirst_Gen[c] != 0) {
    Step<kInv>(spec, dst, c, 0, work);
  } else {
    Unsplit<kInv>(spec, dst, n);
  }
}

}  // namespace

void FftRadix2CombineForward(float* data, int32_t n, int32_t block, const float* twiddles, int32_t strip) {
  Combine<false>(data, n, block, twiddles, strip);
}
void FftRadix2CombineInverse(float* data, int32_t n, int32_t block, const float* twiddles, int32_t strip) {
  Combine<true>(data, n, block, twiddles, strip);
}
void FftLargeForward_Gen(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  Main<false>(spec, src, dst, c, work);
}
void FftLargeInverse_Gen(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  Main<true>(spec, src, dst, c, work);
}
// Expects data that is already bit-reversed and an order with a nonzero first split. The depth
// selects the level tables, 0 being the outermost.
void FftLargeForwardStep_Gen(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  Step<false>(spec, data, c, depth, work);
}
void FftLargeInverseStep_Gen(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  Step<true>(spec, data, c, depth, work);
}
