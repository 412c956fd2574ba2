// Real FFT, Gen variant: the large-order transforms and the radix-2 combine. Single
// precision, every operation rounded.
#include "vector/ek_vec_arith.h"
#include "vector/fft/ek_fft.h"

namespace {

// Twiddle products and joins in this file are held in float, whereas the butterflies reached
// through the exported passes compute in double. Moving work between the two changes the rounding
// of the results.
struct Cx {
  float re, im;
};
inline Cx Load(const float* d, int64_t i) { return {d[2 * i], d[2 * i + 1]}; }
inline void Store(float* d, int64_t i, Cx v) {
  d[2 * i] = v.re;
  d[2 * i + 1] = v.im;
}
// w * b, or conj(w) * b.
template <bool kInv>
inline Cx MulW(Cx w, Cx b) {
  // Conjugating here lets both directions read the same twiddle tables.
  if (kInv) return {w.re * b.re + w.im * b.im, w.re * b.im - w.im * b.re};
  return {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
}

template <bool kInv>
void Combine(float* data, int64_t n, int64_t block, const float* tw, int64_t strip) {
  // With a single block there is nothing to join, so the data stays as it is.
  if (n / block < 2) return;
  const int64_t width = strip / 2;
  for (int64_t B = block; 2 * B <= n; B *= 2) {
    const int64_t step = n / (2 * B);
    for (int64_t k0 = 0; k0 < B / 2; k0 += width) {
      for (int64_t q = 0; q < n / (2 * B); ++q) {
        // Group q starts at complex index 2qB, or float 4qB, and its second half lies B complex
        // values further on. With B = 1024 and q = 1, P is at float 4096 and Q at float 6144.
        float* P = data + 4 * q * B;
        float* Q = P + 2 * B;
        // Both inputs are read before either is overwritten: v already holds the product from Q,
        // and p is copied from P ahead of the two stores.
        auto join = [&](int64_t k, Cx v) {
          const Cx p = Load(P, k);
          Store(P, k, {p.re + v.re, p.im + v.im});
          Store(Q, k, {p.re - v.re, p.im - v.im});
        };
        for (int64_t k = k0; k < k0 + width; ++k) join(k, MulW<kInv>(Load(tw, k * step), Load(Q, k)));
        for (int64_t k = k0 + B / 2; k < k0 + B / 2 + width; ++k) {
          const Cx v = MulW<kInv>(Load(tw, (k - B / 2) * step), Load(Q, k));
          join(k, kInv ? Cx{-v.im, v.re} : Cx{v.im, -v.re});  // times +i or -i
        }
      }
    }
  }
}

template <bool kInv>
void Passes(float* data, int64_t n, const float* tw) {
  if (kInv) {
    FftComplexInversePasses_Gen(data, static_cast<int32_t>(n), tw);
  } else {
    FftComplexForwardPasses_Gen(data, static_cast<int32_t>(n), tw);
  }
}

// The factor count is 2n because real and imaginary parts are scaled alike. A zero flag leaves the
// block untouched.
template <bool kInv>
void Scale(const FftSpecReal32f* spec, float* data, int64_t n) {
  if ((kInv ? spec->scaleInverse : spec->scaleForward) != 0) {
    VecMulScalarInPlace32f_Gen(spec->scaleFactor, data, static_cast<int32_t>(2 * n));
  }
}

// 1024-point blocks from the last to the first, then radix-2 joins.
template <bool kInv>
void Unsplit(const FftSpecReal32f* spec, float* data, int64_t n) {
  // Each block is 2048 floats long. The blocks are independent, so their order does not alter the
  // result, but all of them must be finished before the joins read across them.
  for (int64_t b = n / 1024 - 1; b >= 0; --b) {
    Passes<kInv>(data + 2048 * b, 1024, spec->TwiddleTable());
    Scale<kInv>(spec, data + 2048 * b, 1024);
  }
  Combine<kInv>(data, n, 1024, spec->CombineTable(), 256);
}

template <bool kInv>
void Step(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  // The split always leaves blocks of at least 128 points: order 13 gives 64 blocks of 128, so M
  // is a multiple of the four columns taken at a time below.
  const int32_t s = FftSplitFirst_Gen[c];
  const int64_t M = int64_t{1} << (c - s), R = int64_t{1} << s;
  for (int64_t r = 0; r < R; ++r) {
    float* block = data + 2 * r * M;
    if (c - s <= 10) {
      Passes<kInv>(block, M, spec->TwiddleTable());
      Scale<kInv>(spec, block, M);
    } else if (FftSplitFirst_Gen[c - s] != 0) {
      // The nested call overwrites the same work area, which is harmless only because this level
      // fills it after its block loop ends.
      Step<kInv>(spec, block, c - s, depth + 1, work);
    } else {
      Unsplit<kInv>(spec, block, M);
    }
  }
  // Columns m0..m0+3 times their twiddles into four R-point columns, transformed, back.
  const float* T = spec->LevelTwiddles(depth);
  // These twiddles belong to R-point transforms, not to the M-point blocks above, because Passes
  // derives its strides from the length it is given.
  const float* columnTwiddles = spec->LevelBlockTwiddles(depth);
  for (int64_t m0 = 0; m0 < M; m0 += 4) {
    for (int64_t r = 0; r < R; ++r, T += 8) {
      // Column i occupies R consecutive complex values of work, so values that lie M apart in data
      // become contiguous for the passes.
      for (int i = 0; i < 4; ++i) Store(work, i * R + r, MulW<kInv>(Load(T, i), Load(data, r * M + m0 + i)));
    }
    for (int i = 0; i < 4; ++i) Passes<kInv>(work + 2 * i * R, R, columnTwiddles);
    for (int64_t r = 0; r < R; ++r) {
      for (int i = 0; i < 4; ++i) Store(data, r * M + m0 + i, Load(work, i * R + r));
    }
  }
}

template <bool kInv>
void Main(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  const int32_t n = int32_t{1} << c;
  if (src == dst) {
    FftBitReverseInPlace_Gen(dst, n, spec->BitRevTable());
  } else {
    FftBitReverseCopy_Gen(src, dst, n, spec->BitRevTable());
  }
  // Orders 11 and 12 have no first split and go straight to 1024-point blocks with one or two
  // rounds of joins; from order 13 upwards the column method is used.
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
// Here c is the complex order, one less than the real order, and the result already includes any
// scaling the record asks for.
void FftLargeForward_Gen(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  Main<false>(spec, src, dst, c, work);
}
void FftLargeInverse_Gen(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {
  Main<true>(spec, src, dst, c, work);
}
void FftLargeForwardStep_Gen(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  Step<false>(spec, data, c, depth, work);
}
void FftLargeInverseStep_Gen(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) {
  Step<true>(spec, data, c, depth, work);
}
