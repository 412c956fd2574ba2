// Tile kernels and the large-order transforms: formulas of the tile kernels, a scalar
// model of the level procedure bit for bit, error against FFTW and a double-precision
// FFT, impulse, constant, scaling, out of place, work area.
#include <cstdio>

#include "tests/vector/fft_medium_model.h"

namespace {

// One row of kernels per SIMD variant. The arrays of two are indexed by direction, 0 forward and 1
// inverse, so a test can loop over inv and use it directly as the index.
struct Tiles {
  int variant;
  const char* name;
  int32_t (*copy)(const void*, void*, int32_t);
  void (*gather)(const float*, float*, int32_t, int32_t, int32_t);
  void (*scatter)(float*, const float*, int32_t, int32_t, int32_t, int32_t);
  void (*radix2[2])(const float*, float*, int32_t, int32_t, const float*);
  void (*radix4[2])(const float*, float*, int32_t, int32_t, const float*);
  void (*gatherPlanar)(const float*, const float*, float*, int32_t, int32_t, int32_t);
  void (*scatterPlanar)(float*, float*, const float*, int32_t, int32_t, int32_t);
  // Null in both directions for Sse2 and Sse3, so test the pointer before a call; toPlanar is null
  // in the same rows.
  void (*toInterleaved[2])(const float*, float*, int32_t, int32_t, const float*);
  void (*toPlanar[2])(const float*, float*, float*, int32_t, int32_t, const float*);
  void (*large[2])(const FftSpecReal32f*, const float*, float*, int32_t, float*);
  bool sse2;
  // Largest block order that LargeModel transforms in one go; a larger block is split again. In
  // each row of the table, first is leafMax + 1.
  int leafMax;
  int first;  // first large complex order
};

// The natural argument expands to two brace lists, which fill toInterleaved and toPlanar in that
// order. The entries are positional, so a new member of Tiles needs its place here too.
#define EK_TILE_ROW(T, natural, sse2, leaf, first)                                                                    \
  {                                                                                                                   \
    VecVariant##T, #T, FftCopyBlock_##T, FftGatherTile_##T, FftScatterTile_##T,                                       \
        {FftRadix2Pass_##T, FftRadix2PassInverse_##T}, {FftRadix4Pass_##T, FftRadix4PassInverse_##T},                 \
        FftGatherTilePlanar_##T, FftScatterTilePlanar_##T, natural, {FftLargeForward_##T, FftLargeInverse_##T}, sse2, \
        leaf, first                                                                                                   \
  }
#define EK_NATURAL(T)                                                        \
  {FftRadix4PassToInterleaved_##T, FftRadix4PassInverseToInterleaved_##T}, { \
    FftRadix4PassToPlanar_##T, FftRadix4PassInverseToPlanar_##T              \
  }
#define EK_NO_NATURAL \
  {nullptr, nullptr}, { nullptr, nullptr }
const Tiles kTiles[] = {
    EK_TILE_ROW(Sse2, EK_NO_NATURAL, true, 15, 16),       EK_TILE_ROW(Sse3, EK_NO_NATURAL, false, 16, 17),
    EK_TILE_ROW(Ssse3, EK_NATURAL(Ssse3), false, 17, 18), EK_TILE_ROW(Sse41, EK_NATURAL(Sse41), false, 17, 18),
    EK_TILE_ROW(Avx, EK_NATURAL(Avx), false, 17, 18),
};

// Rows of kTiles for the variants chosen for this run, in the order of VecTestVariants. The
// pointers refer to the static table and stay valid. A variant with no row, such as Gen, is passed
// over and has its own tests behind GenUnderTest.
std::vector<const Tiles*> UnderTest() {
  std::vector<const Tiles*> out;
  for (int v : VecTestVariants()) {
    for (const auto& t : kTiles) {
      if (t.variant == v) out.push_back(&t);
    }
  }
  return out;
}
bool GenUnderTest() {
  const auto& v = VecTestVariants();
  return std::find(v.begin(), v.end(), int{VecVariantGen}) != v.end();
}

// Compares representations, not values: +0 and -0 differ, and a NaN equals a NaN with the same
// bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
float* F(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }
// Takes the floats from whole random points, rounding an odd n up to the next point and dropping
// the spare float.
std::vector<float> RandomFloats(size_t n, uint32_t seed) {
  const std::vector<FftMc> p = FftRandomPoints(static_cast<int64_t>((n + 1) / 2), seed);
  std::vector<float> f(n);
  std::memcpy(f.data(), p.data(), 4 * n);
  return f;
}

// ---- Tile kernels.

TEST(FftTiles, CopyGatherScatter) {
  for (const Tiles* t : UnderTest()) {
    SCOPED_TRACE(t->name);
    uint8_t a[16] = {1, 2, 3}, b[16] = {};
    EXPECT_EQ(t->copy(nullptr, b, 16), VecErrNullPointer);
    EXPECT_EQ(t->copy(a, nullptr, 16), VecErrNullPointer);
    EXPECT_EQ(t->copy(a, b, 0), VecErrLength);
    // The source starts with 1, so a zero here shows that the rejected calls wrote nothing.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(t->copy(a, b, 16), VecOk);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);

    // 5 rows of 16 points, 40 points apart; aligned and 8-byte aligned arrays.
    const int32_t stride = 40, rows = 5, cols = 16;
    // An offset of 8 bytes keeps whole points aligned but breaks 16-byte alignment. The planar
    // arrays below use half of it, 4 bytes, which is one float.
    for (size_t mis : {size_t{0}, size_t{8}}) {
      GuardedBuffer src(8 * stride * rows, mis), tile(8 * rows * cols, 0), back(8 * stride * rows, mis),
          inter(8 * stride * rows, mis);
      src.FillRandom(3);
      back.Fill(0);
      inter.Fill(0);
      t->gather(F(src), F(tile), stride, rows, cols);
      t->scatter(F(back), F(tile), stride, rows, cols, 0);
      t->scatter(F(inter), F(tile), stride, rows, cols, 1);
      for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(std::memcmp(F(back) + 2 * r * stride, F(src) + 2 * r * stride, 8 * cols), 0);
        // The 24 points between the end of one row and the start of the next were zeroed
        // beforehand and must still be zero, so a scatter that writes past its 16 columns is
        // caught.
        EXPECT_EQ(std::memcmp(F(back) + 2 * r * stride + 2 * cols, std::vector<float>(2 * (stride - cols)).data(),
                              8 * (stride - cols)),
                  0);
        // Form 1: the rows' quad-split groups come out as interleaved points.
        EXPECT_TRUE(
            FftSameBits(FftFromPairs(F(inter) + 2 * r * stride, cols), FftFromQuad(F(src) + 2 * r * stride, cols)));
      }
      // Planar: cols real and imaginary parts per row, stride in floats.
      GuardedBuffer re(4 * stride * rows, mis / 2), im(4 * stride * rows, mis / 2), re2(4 * stride * rows, 4),
          im2(4 * stride * rows, 4);
      re.FillRandom(5);
      im.FillRandom(6);
      t->gatherPlanar(F(re), F(im), F(tile), stride, rows, cols);
      t->scatterPlanar(F(re2), F(im2), F(tile), stride, rows, cols);
      for (int r = 0; r < rows; ++r) {
        // The tile holds the planar input in the quad-split layout that the passes work on, hence
        // the decoding by FftFromQuad before the comparison with re and im.
        const std::vector<FftMc> row = FftFromQuad(F(tile) + 2 * r * cols, cols);
        for (int k = 0; k < cols; ++k) {
          EXPECT_TRUE(SameBits(row[k].re, F(re)[r * stride + k]) && SameBits(row[k].im, F(im)[r * stride + k]));
          EXPECT_TRUE(SameBits(F(re2)[r * stride + k], F(re)[r * stride + k]));
          EXPECT_TRUE(SameBits(F(im2)[r * stride + k], F(im)[r * stride + k]));
        }
      }
      // Checked once after all the kernels have run, so a write outside any of the arrays by any
      // of these calls shows up here.
      for (GuardedBuffer* g : {&src, &tile, &back, &inter, &re, &im, &re2, &im2}) EXPECT_TRUE(g->Intact());
    }
  }
}

TEST(FftTiles, RadixPassesOnUnitAndRandomFactors) {
  for (const Tiles* t : UnderTest()) {
    SCOPED_TRACE(t->name);
    FftAlignedFloats ones(24 * 16), src(2 * 64), dst(2 * 64), tw(24 * 16);
    for (int g = 0; g < 16; ++g) {
      for (int l = 0; l < 4; ++l) {
        // Sets the real parts of the three factors in each lane; the imaginary parts keep what
        // FftAlignedFloats gives them. The ones fall in the first four floats of each group of
        // eight, so the same table also serves radix 2 with its 8-float records.
        for (int k = 0; k < 3; ++k) ones.p[24 * g + 8 * k + l] = 1.0f;
      }
    }
    const std::vector<float> data = RandomFloats(2 * 64, 11);
    std::memcpy(src.p, data.data(), 4 * 2 * 64);
    const std::vector<FftMc> x = FftFromQuad(src.p, 64);
    // Radix 2, a = 8, e = 4, unit factors (8-float records): A + B, A - B both ways.
    for (int inv = 0; inv < 2; ++inv) {
      // 64 points as four groups of 16, each joining two halves of 8 points.
      t->radix2[inv](src.p, dst.p, 8, 4, ones.p);
      const std::vector<FftMc> y = FftFromQuad(dst.p, 64);
      for (int g = 0; g < 4; ++g) {
        for (int p = 0; p < 8; ++p) {
          const FftMc A = x[16 * g + p], B = x[16 * g + 8 + p];
          EXPECT_TRUE(FftSameBits({y[16 * g + p], y[16 * g + 8 + p]}, {A + B, A - B}));
        }
      }
    }
    // Radix 4, a = 4, e = 1, unit factors.
    for (int inv = 0; inv < 2; ++inv) {
      t->radix4[inv](src.p, dst.p, 4, 1, ones.p);
      const std::vector<FftMc> y = FftFromQuad(dst.p, 16);
      for (int p = 0; p < 4; ++p) {
        const FftMc x0 = x[p], x1 = x[4 + p], x2 = x[8 + p], x3 = x[12 + p];
        const FftMc s = x0 + x1, d = x0 - x1, u = x2 + x3, v = x2 - x3;
        // These are d - i v and d + i v. The forward pass puts the first into the second quarter
        // and the second into the fourth; the inverse swaps them. The inputs pair as x0 with x1
        // and x2 with x3 because the quarters arrive in bit-reversed order.
        const FftMc minus{d.re + v.im, d.im - v.re}, plus{d.re - v.im, d.im + v.re};
        EXPECT_TRUE(
            FftSameBits({y[p], y[4 + p], y[8 + p], y[12 + p]}, {s + u, inv ? plus : minus, s - u, inv ? minus : plus}));
      }
    }
    // Random factors, a = 16, e = 4, in place: each group against the model butterfly.
    const std::vector<float> factors = RandomFloats(24 * 16, 12);
    std::memcpy(tw.p, factors.data(), 4 * 24 * 16);
    for (int inv = 0; inv < 2; ++inv) {
      // The pass overwrites its input, so dst is reloaded for each direction while src keeps the
      // original points, which the calls below read again.
      std::memcpy(dst.p, src.p, 4 * 2 * 64);
      t->radix4[inv](dst.p, dst.p, 4, 4, tw.p);
      std::vector<FftMc> m = x;
      for (int g = 0; g < 4; ++g) {
        // The four groups read the same factors: tw.p is passed unchanged for each g.
        for (int p = 0; p < 4; ++p) FftModelRadix4(m.data() + 16 * g, 4, p, tw.p, inv);
      }
      EXPECT_TRUE(FftSameBits(FftFromQuad(dst.p, 64), m));
      // Natural quarter order (factors of quarters 2, 3, 4), interleaved and planar out.
      if (t->toInterleaved[inv]) {
        GuardedBuffer inter(8 * 64, 8), pre(4 * 64, 4), pim(4 * 64, 4);
        t->toInterleaved[inv](src.p, F(inter), 16, 16, tw.p);
        t->toPlanar[inv](src.p, F(pre), F(pim), 16, 16, tw.p);
        std::vector<FftMc> want(64);
        for (int p = 0; p < 16; ++p) {
          // Each 24-float record serves four neighbouring butterflies. For p = 6 it is the record
          // at float 24, lane 2: the factors are (rec[2], rec[6]), (rec[10], rec[14]) and
          // (rec[18], rec[22]), applied to points 22, 38 and 54. The results go to 6, 22, 38 and
          // 54.
          const float* rec = tw.p + 24 * (p / 4);
          const int l = p % 4;
          FftMc y[4];
          FftModelBfly4(x[p], FftModelMul(x[p + 16], rec[l], rec[4 + l], inv),
                        FftModelMul(x[p + 32], rec[8 + l], rec[12 + l], inv),
                        FftModelMul(x[p + 48], rec[16 + l], rec[20 + l], inv), inv, y);
          for (int k = 0; k < 4; ++k) want[p + 16 * k] = y[k];
        }
        EXPECT_TRUE(FftSameBits(FftFromPairs(F(inter), 64), want));
        std::vector<FftMc> planar(64);
        for (int p = 0; p < 64; ++p) planar[p] = {F(pre)[p], F(pim)[p]};
        EXPECT_TRUE(FftSameBits(planar, want));
        EXPECT_TRUE(inter.Intact() && pre.Intact() && pim.Intact());
      }
    }
  }
}

// ---- Large orders.

// A record of real order c + 1 built by the variant, with an exact work area.
struct Record {
  // The spec is built inside block, so the Record must outlive each use of spec.
  std::unique_ptr<uint8_t[]> block, init;
  FftSpecReal32f* spec = nullptr;
  int32_t workBytes = 0;
  Record(int variant, int c, int flag) {
    int32_t rec = 0, ini = 0, work = 0;
    const FftSpecRoutines& r = FftRoutines(variant);
    EXPECT_EQ(r.sizes(c + 1, flag, 0, &rec, &ini, &work), VecOk);
    // The 32 spare bytes cover the alignment below, which moves the start by at most 31 bytes; an
    // address ending in 0x08 moves up to 0x20.
    block.reset(new uint8_t[rec + 32]);
    init.reset(new uint8_t[ini + 32]);
    auto align = [](uint8_t* p) {
      return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
    };
    EXPECT_EQ(r.build(&spec, c + 1, flag, 0, align(block.get()), align(init.get())), VecOk);
    workBytes = spec->workBytes;
  }
};

// Scalar rendering of the split transform for the tiled variants. Run puts the points in
// bit-reversed order, then Level works in place: it transforms the blocks first and joins them
// column by column. The operations must keep this order, as the results are compared bit for bit.
struct LargeModel {
  const FftSpecReal32f* spec;
  const int32_t* splitFirst;
  const int32_t* splitTile;
  int leafMax;
  bool sse2;
  bool inv;
  const FftKernelConstantBlock* k;

  // Splits 2^L points into K blocks of M points. Each block is a leaf if its order is at most
  // leafMax, else it goes through Level again one depth further down. Then the K-point column
  // transforms run on tiles of W neighbouring columns, K * W points at a time.
  void Level(FftMc* x, int L, int depth) const {
    const int S = splitFirst[L];
    const int64_t K = int64_t{1} << S, M = int64_t{1} << (L - S), W = int64_t{1} << (splitTile[L] - S);
    const bool scaled = (inv ? spec->scaleInverse : spec->scaleForward) != 0;
    for (int64_t b = 0; b < K; ++b) {
      FftMc* block = x + b * M;
      if (L - S <= leafMax) {
        // The Sse2 flag is passed only for an odd block order.
        std::vector<FftMc> v = FftModelPasses(std::vector<FftMc>(block, block + M), spec->TwiddleTable(), inv,
                                              sse2 && ((L - S) & 1), k->cosines, k->negSines);
        for (int64_t i = 0; i < M; ++i) {
          // Scaling happens in the leaves alone. Each point lies in exactly one leaf, so it is
          // scaled once however deep the recursion goes.
          block[i] = scaled ? FftMc{v[i].re * spec->scaleFactor, v[i].im * spec->scaleFactor} : v[i];
        }
      } else {
        Level(block, L - S, depth + 1);
      }
    }
    // The table is chosen by depth, so blocks at the same depth share it. Within a level the
    // pointer is not reset between tiles: each tile reads its own factors, right after those of
    // the tile before.
    const float* tw = spec->LevelTwiddles(depth);
    std::vector<FftMc> tile(K * W);
    for (int64_t col = 0; col < M; col += W) {
      for (int64_t r = 0; r < K; ++r) std::copy(x + r * M + col, x + r * M + col + W, tile.begin() + r * W);
      int64_t a = W;
      // A radix-4 pass with quarters of a points uses 6 * a floats, three complex factors per
      // butterfly. With S = 5 the passes have a = W and 4W, using 6W and 24W floats; the odd bit
      // then leaves a radix-2 join with a = 16W, using 32W floats and covering the whole tile of
      // 32W points.
      for (int t = 0; t < S / 2; ++t, a *= 4) {
        for (int64_t base = 0; base < K * W; base += 4 * a) {
          for (int64_t p = 0; p < a; ++p) FftModelRadix4(tile.data() + base, a, p, tw, inv);
        }
        tw += 6 * a;
      }
      if (S & 1) {
        for (int64_t p = 0; p < a; ++p) FftModelRadix2(tile.data(), a, p, tw, inv);
        tw += 2 * a;
      }
      for (int64_t r = 0; r < K; ++r) std::copy(tile.begin() + r * W, tile.begin() + (r + 1) * W, x + r * M + col);
    }
  }
  std::vector<FftMc> Run(const std::vector<FftMc>& x, int c) const {
    std::vector<FftMc> y = FftModelBitReverse(x);
    Level(y.data(), c, 0);
    return y;
  }
};

// Transform of x through the variant's large routine, in place or out of place, with a
// work area of exactly workBytes between guards.
std::vector<FftMc> RunLarge(const Tiles& t, const Record& r, int inv, const std::vector<FftMc>& x, int c,
                            bool outOfPlace = false, std::vector<FftMc>* srcAfter = nullptr) {
  const int64_t n = int64_t{1} << c;
  GuardedBuffer work(r.workBytes, 0);
  // In place, source and destination are the same pointer and b stays empty. srcAfter is
  // meaningful only out of place, where it shows whether the input was left alone.
  FftAlignedFloats a(2 * n), b(outOfPlace ? 2 * n : 0);
  std::memcpy(a.p, x.data(), 8 * n);
  t.large[inv](r.spec, a.p, outOfPlace ? b.p : a.p, c, F(work));
  EXPECT_TRUE(work.Intact());
  if (srcAfter) *srcAfter = FftFromPairs(a.p, n);
  return FftFromPairs(outOfPlace ? b.p : a.p, n);
}

// Indexed by the variant number, so the entries must follow the order of the VecVariant values.
const FftKernelConstantBlock* Constants(int variant) {
  static const FftKernelConstantBlock* k[] = {nullptr,
                                              &FftKernelConstants_Sse2,
                                              &FftKernelConstants_Sse3,
                                              &FftKernelConstants_Ssse3,
                                              &FftKernelConstants_Sse41,
                                              &FftKernelConstants_Avx};
  return k[variant];
}

TEST(FftLarge, FirstOrdersMatchTheLevelModel) {
  for (const Tiles* t : UnderTest()) {
    for (int c : {t->first, t->first + 1}) {
      if (kFftSanitized && c > t->first) break;
      SCOPED_TRACE(std::string(t->name) + " c=" + std::to_string(c));
      // Both directions run on the same record, so each record is seen once scaled and once
      // unscaled.
      const Record r(t->variant, c, c == t->first ? FftScaleForward : FftScaleInverse);
      const std::vector<FftMc> x = FftRandomPoints(int64_t{1} << c, c);
      for (int inv = 0; inv < 2; ++inv) {
        const LargeModel model{r.spec,
                               FftRoutines(t->variant).splitFirst,
                               FftRoutines(t->variant).splitTile,
                               t->leafMax,
                               t->sse2,
                               inv == 1,
                               Constants(t->variant)};
        const std::vector<FftMc> want = model.Run(x, c);
        EXPECT_TRUE(FftSameBits(RunLarge(*t, r, inv, x, c), want));
        std::vector<FftMc> src;
        EXPECT_TRUE(FftSameBits(RunLarge(*t, r, inv, x, c, true, &src), want));
        EXPECT_TRUE(FftSameBits(src, x));
      }
    }
  }
}

// The generic level procedure: leaves and column transforms by the generic passes
// (checked bit for bit on their own), column twiddles and radix-2 joins modelled here
// in double, each stored result rounded to float.
struct GenModel {
  const FftSpecReal32f* spec;
  bool inv;
  struct Cd {
    double re, im;
  };
  // The product of two floats is exact in double, so rounding to float happens here, when a result
  // is stored.
  static FftMc Round(Cd v) { return {static_cast<float>(v.re), static_cast<float>(v.im)}; }
  // x times (c + i d), or times its conjugate.
  Cd Mul(FftMc x, double c, double d) const {
    if (inv) return {x.re * c + x.im * d, x.im * c - x.re * d};
    return {x.re * c - x.im * d, x.re * d + x.im * c};
  }
  void Passes(FftMc* x, int64_t n, const float* tw) const {
    (inv ? FftComplexInversePasses_Gen : FftComplexForwardPasses_Gen)(&x[0].re, static_cast<int32_t>(n), tw);
  }
  void Leaf(FftMc* x, int64_t n, const float* tw) const {
    Passes(x, n, tw);
    if ((inv ? spec->scaleInverse : spec->scaleForward) != 0) {
      for (int64_t i = 0; i < n; ++i) x[i] = {x[i].re * spec->scaleFactor, x[i].im * spec->scaleFactor};
    }
  }
  // Joins leaves of 1024 points by radix-2 steps, doubling the block until it reaches m. Used
  // where the split table gives 0.
  void Unsplit(FftMc* x, int64_t m) const {
    for (int64_t b = 0; b < m; b += 1024) Leaf(x + b, 1024, spec->TwiddleTable());
    const float* tw = spec->CombineTable();
    for (int64_t B = 1024; 2 * B <= m; B *= 2) {
      for (int64_t q = 0; q < m; q += 2 * B) {
        for (int64_t k = 0; k < B; ++k) {
          // The table is laid out for length m, so shorter joins step through it. For m = 4096 and
          // B = 1024 the step is 2: k = 700 gives j = (700 - 512) * 2 = 376. The index stays below
          // m / 4.
          const int64_t j = (k % (B / 2)) * (m / (2 * B));
          Cd v = Mul(x[q + B + k], tw[2 * j], tw[2 * j + 1]);
          // The second half of the block reuses the factors of the first, turned by a quarter:
          // times -i forward, times +i inverse.
          if (k >= B / 2) v = inv ? Cd{-v.im, v.re} : Cd{v.im, -v.re};
          const FftMc a = x[q + k];
          x[q + k] = Round({a.re + v.re, a.im + v.im});
          x[q + B + k] = Round({a.re - v.re, a.im - v.im});
        }
      }
    }
  }
  // Rows first, then columns. The initial bit reversal of the whole input already leaves the rows
  // in bit-reversed order, so the column passes need no reordering of their own.
  void Level(FftMc* x, int c, int depth) const {
    const int s = FftSplitFirst_Gen[c];
    if (s == 0) return Unsplit(x, int64_t{1} << c);
    const int64_t M = int64_t{1} << (c - s), R = int64_t{1} << s;
    for (int64_t r = 0; r < R; ++r) {
      if (c - s <= 10) {
        Leaf(x + r * M, M, spec->TwiddleTable());
      } else {
        Level(x + r * M, c - s, depth + 1);
      }
    }
    const float* T = spec->LevelTwiddles(depth);
    std::vector<FftMc> column(R);
    for (int64_t m = 0; m < M; ++m) {
      for (int64_t r = 0; r < R; ++r) {
        // Factors are stored for four columns at a time, R rows of four complex values per group.
        // With R = 8, column m = 6 and row r = 3 the entry is 4 * (8 + 3) + 2 = 46, at float 92.
        const float* t = T + 2 * (4 * ((m / 4) * R + r) + m % 4);
        column[r] = Round(Mul(x[r * M + m], t[0], t[1]));
      }
      Passes(column.data(), R, spec->LevelBlockTwiddles(depth));
      for (int64_t r = 0; r < R; ++r) x[r * M + m] = column[r];
    }
  }
};

TEST(FftLarge, GenericOrdersMatchTheModel) {
  if (!GenUnderTest()) GTEST_SKIP();
  for (int c : {11, 12, 13}) {
    SCOPED_TRACE("c=" + std::to_string(c));
    const int64_t n = int64_t{1} << c;
    const Record r(VecVariantGen, c, c == 12 ? FftScaleInverse : FftScaleForward);
    const std::vector<FftMc> x = FftRandomPoints(n, 40 + c);
    for (int inv = 0; inv < 2; ++inv) {
      std::vector<FftMc> want = FftModelBitReverse(x);
      GenModel{r.spec, inv == 1}.Level(want.data(), c, 0);
      GuardedBuffer work(r.workBytes, 0);
      FftAlignedFloats a(2 * n);
      std::memcpy(a.p, x.data(), 8 * n);
      (inv ? FftLargeInverse_Gen : FftLargeForward_Gen)(r.spec, a.p, a.p, c, r.workBytes ? F(work) : nullptr);
      EXPECT_TRUE(FftSameBits(FftFromPairs(a.p, n), want));
      EXPECT_TRUE(work.Intact());
    }
  }
}

// Partner table at c = 19: 56 exchanged pairs and 16 tiles that are their own partner.
TEST(FftLarge, TilePartnersAtOrder19) {
  for (const Tiles* t : UnderTest()) {
    if (t->first + 1 > 19) continue;
    const Record r(t->variant, 19, FftScaleNone);
    const int32_t* partner = r.spec->BitRevTable();
    int pairs = 0, self = 0;
    for (int j = 0; j < 128; ++j) {
      // Counts a pair only from its lower tile, so it is not counted twice. The totals fit the
      // reversal of a 7-bit index: 2^4 = 16 indices read the same both ways, and (128 - 16) / 2 =
      // 56.
      pairs += 64 * j < partner[j];
      self += 64 * j == partner[j];
    }
    EXPECT_EQ(pairs, 56);
    EXPECT_EQ(self, 16);
  }
}

// Error at one order; with `full` also out of place (generic), round trip, impulse,
// constant and scaling.
void CheckOrder(const Tiles* t, int c, double* worst, bool full = true) {
  SCOPED_TRACE(std::string(t ? t->name : "Gen") + " c=" + std::to_string(c));
  const int variant = t ? t->variant : VecVariantGen;
  const int64_t n = int64_t{1} << c;
  auto run = [&](const Record& r, int inv, const std::vector<FftMc>& x, bool oop = false) {
    if (t) return RunLarge(*t, r, inv, x, c, oop);
    GuardedBuffer work(r.workBytes, 0);
    FftAlignedFloats a(2 * n), b(2 * n);
    std::memcpy(a.p, x.data(), 8 * n);
    (inv ? FftLargeInverse_Gen : FftLargeForward_Gen)(r.spec, a.p, oop ? b.p : a.p, c, r.workBytes ? F(work) : nullptr);
    EXPECT_TRUE(work.Intact());
    return FftFromPairs(oop ? b.p : a.p, n);
  };
  const Record plain(variant, c, FftScaleNone);
  const std::vector<FftMc> x = FftRandomPoints(n, 1000 + c);
  const std::vector<FftMc> y = run(plain, 0, x);
  // FFTW in single precision errs by up to about 2e-7 itself at these orders.
  const double e = FftRelError(y, FftReferenceFftw(x, -1)), d = FftRelError(y, FftReferenceDouble(x, -1));
  EXPECT_LE(e, 4e-7);
  EXPECT_LE(d, 3e-7);
  worst[0] = std::max(worst[0], e);
  worst[1] = std::max(worst[1], d);
  if (!full) return;
  if (!t) {
    EXPECT_TRUE(FftSameBits(run(plain, 0, x, true), y));
  }
  // Round trip.
  const std::vector<FftMc> back = run(plain, 1, y);
  double err = 0;
  for (int64_t i = 0; i < n; ++i) {
    // Neither direction of the plain record scales, so the round trip returns n times the input;
    // the error is divided by n below.
    err = std::max(err, static_cast<double>(std::abs(back[i].re - n * x[i].re) + std::abs(back[i].im - n * x[i].im)));
  }
  EXPECT_LE(err / n, 2e-6);
  // Impulse and constant.
  std::vector<FftMc> imp(n, FftMc{0, 0}), one(n, FftMc{1, 0});
  imp[0] = {1, 0};
  for (const FftMc& v : run(plain, 0, imp)) {
    if (v.re != 1.0f || v.im != 0.0f) {
      ADD_FAILURE() << "impulse";
      break;
    }
  }
  const std::vector<FftMc> dc = run(plain, 0, one);
  // n is a power of two and thus exact in float, so the sum of n ones is required to be exact,
  // while the other outputs only have to be small.
  EXPECT_EQ(dc[0].re, static_cast<float>(n));
  double rest = 0;
  for (int64_t i = 1; i < n; ++i) rest = std::max(rest, static_cast<double>(std::abs(dc[i].re) + std::abs(dc[i].im)));
  EXPECT_LE(rest, 1e-6 * n);
  // Scaling by 1/N (a power of two): every point scaled exactly once.
  const Record fwd(variant, c, FftScaleForward), invScaled(variant, c, FftScaleInverse);
  // Multiplying by a power of two is exact short of underflow, so scaling in the leaves must give
  // the same bits as scaling the finished result. The factor of the forward record is also used
  // for the inverse one.
  const float f = fwd.spec->scaleFactor;
  std::vector<FftMc> want = y;
  for (auto& v : want) v = {v.re * f, v.im * f};
  EXPECT_TRUE(FftSameBits(run(fwd, 0, x), want));
  std::vector<FftMc> wantBack = back;
  for (auto& v : wantBack) v = {v.re * f, v.im * f};
  EXPECT_TRUE(FftSameBits(run(invScaled, 1, y), wantBack));
}

TEST(FftLarge, EveryVariantAgainstReferences) {
  for (const Tiles* t : UnderTest()) {
    double worst[2] = {0, 0};
    // Everything at the first order; the error at the second and at the odd splits
    // (Sse2 19, the newest variants 21; Sse3 17 is its first order).
    CheckOrder(t, t->first, worst);
    if (!kFftSanitized) {
      CheckOrder(t, t->first + 1, worst, false);
      if (t->variant == VecVariantSse2) CheckOrder(t, 19, worst, false);
      // Relies on the numeric order of the variants, with Sse41 and Avx above Ssse3.
      if (t->variant >= VecVariantSsse3) CheckOrder(t, 21, worst, false);
    }
    std::printf("[ large %s ] largest error / largest output: %.3g (FFTW), %.3g (double)\n", t->name, worst[0],
                worst[1]);
  }
}

// The heavy orders, only with EK_VEC_SLOW=1: 22 to 26 (128 or 256 blocks at 23, two
// levels from 24 or 25 on), and the generic orders above 14.
TEST(FftSlowLarge, RemainingOrders) {
  if (!FftEnvSlow()) GTEST_SKIP();
  for (const Tiles* t : UnderTest()) {
    double worst[2] = {0, 0};
    // Only 23 and 26 get the full set of checks. At order 26 a single array of points takes 2^26 *
    // 8 bytes, or 512 MiB.
    for (int c = 22; c <= 26; ++c) CheckOrder(t, c, worst, c == 23 || c == 26);
    std::printf("[ large %s, orders 22-26 ] largest error / largest output: %.3g (FFTW), %.3g (double)\n", t->name,
                worst[0], worst[1]);
  }
  if (GenUnderTest()) {
    double worst[2] = {0, 0};
    for (int c = 15; c <= 26; ++c) CheckOrder(nullptr, c, worst, c == 23 || c == 26);
    std::printf("[ large Gen, orders 15-26 ] largest error / largest output: %.3g (FFTW), %.3g (double)\n", worst[0],
                worst[1]);
  }
}

TEST(FftLarge, WorkSizes) {
  const Record sse3(VecVariantSse3, 22, FftScaleNone);
  EXPECT_EQ(sse3.workBytes, 262144);
  // With a work size of 0 the other tests pass a null work pointer to the generic routines.
  EXPECT_EQ(Record(VecVariantGen, 11, FftScaleNone).workBytes, 0);
  EXPECT_EQ(Record(VecVariantGen, 12, FftScaleNone).workBytes, 0);
  EXPECT_EQ(Record(VecVariantGen, 13, FftScaleNone).workBytes, 2048);
}

TEST(FftLarge, GenericOrders) {
  if (!GenUnderTest()) GTEST_SKIP();
  double worst[2] = {0, 0};
  for (int c : {11, 13}) CheckOrder(nullptr, c, worst);
  for (int c : {12, 14, 21}) CheckOrder(nullptr, c, worst, false);
  std::printf("[ large Gen ] largest error / largest output: %.3g (FFTW), %.3g (double)\n", worst[0], worst[1]);
}

}  // namespace
