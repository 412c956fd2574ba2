// Tile kernels and the large-order transforms of the SIMD variants, shared by the
// variants' sources (internal linkage). SSE and SSE2 operations only.
#pragma once

#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_status.h"
#include "vector/fft/ek_fft_medium_impl.h"

namespace {

// ---- Tile kernels.

inline void FftGatherTileImpl(const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols) {
  // The index r is 64 bits wide, so 2 * r * stride is computed in 64 bits although stride is an
  // int32_t. Offsets count floats, two per point: with stride 4096, row 3 starts at float 24576 of
  // src, and with 64 columns at float 384 of the tile.
  for (int64_t r = 0; r < rows; ++r) {
    const float* s = src + 2 * r * stride;
    float* t = tile + 2 * r * cols;
    // One step moves 16 floats, that is 8 points, and there is no remainder loop, so cols must be
    // a multiple of 8. The floats are copied as they stand, so the tile keeps whatever layout the
    // source has, interleaved or in groups.
    for (int64_t k = 0; k < 2 * cols; k += 16) {
      const __m128 a = _mm_loadu_ps(s + k), b = _mm_loadu_ps(s + k + 4), c = _mm_loadu_ps(s + k + 8),
                   d = _mm_loadu_ps(s + k + 12);
      // Aligned stores: tile must lie on a 16-byte boundary, while src may have any alignment.
      _mm_store_ps(t + k, a);
      _mm_store_ps(t + k + 4, b);
      _mm_store_ps(t + k + 8, c);
      _mm_store_ps(t + k + 12, d);
    }
  }
}

// Inverse of FftGatherTileImpl: tile rows go back to places stride points apart in dst. With form
// 1 the tile holds groups of four re and four im, and they become re, im pairs on the way out; any
// other form copies the floats unchanged.
inline void FftScatterTileImpl(float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols,
                               int32_t form) {
  for (int64_t r = 0; r < rows; ++r) {
    float* d = dst + 2 * r * stride;
    const float* t = tile + 2 * r * cols;
    if (form == 1) {
      // Group g takes 8 floats in both layouts, so it lands on the same float range 8 g to 8 g + 7
      // of the row and only the order inside it changes. cols must be a multiple of 4.
      for (int64_t g = 0; g < cols / 4; ++g) FftToInterleaved{d}(g, FftLoadGroup(t, g));
    } else {
      for (int64_t k = 0; k < 2 * cols; k += 4) _mm_storeu_ps(d + k, _mm_load_ps(t + k));
    }
  }
}

// Reads separate re and im planes into a tile of four re, then four im, the layout the column
// passes load. stride counts points, which here are single floats of a plane, so the source offset
// has no factor 2 but the tile offset does.
inline void FftGatherTilePlanarImpl(const float* re, const float* im, float* tile, int32_t stride, int32_t rows,
                                    int32_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t g = 0; g < cols / 4; ++g) {
      // With cols = 8, row 1 and group 1 read re and im from stride + 4 on and fill tile floats 24
      // to 27 with re and 28 to 31 with im.
      FftStoreGroup(tile + 2 * r * cols, g,
                    {_mm_loadu_ps(re + r * stride + 4 * g), _mm_loadu_ps(im + r * stride + 4 * g)});
    }
  }
}

// Counterpart of FftGatherTilePlanarImpl: each group of a row is split into its re half and its im
// half, stored unaligned at the same point index of the two planes. The tile itself is read with
// aligned loads.
inline void FftScatterTilePlanarImpl(float* re, float* im, const float* tile, int32_t stride, int32_t rows,
                                     int32_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t g = 0; g < cols / 4; ++g) {
      FftToPlanar{re + r * stride, im + r * stride}(g, FftLoadGroup(tile + 2 * r * cols, g));
    }
  }
}

// Natural quarter order: factors of the second, third and fourth quarter.
template <bool kInv, class Out>
void FftRadix4Natural(const float* src, int32_t a, int32_t count, const float* tw, Out out) {
  // q is the number of four-point groups in a quarter of a points. Only the first count points of
  // each quarter are read and written, so count must be a multiple of 4 and at most a. With a = 64
  // and count = 16, groups 0 to 3, 16 to 19, 32 to 35 and 48 to 51 are done.
  const int64_t q = a / 4;
  for (int64_t g = 0; g < count / 4; ++g) {
    const float* rec = tw + 24 * g;
    FftV y[4];
    // Unlike FftRadix4Step, which gives the first factor pair of the record to the third group,
    // this takes the pairs in the order of the quarters. The two record orders are therefore not
    // interchangeable.
    FftBfly4<kInv>(FftLoadGroup(src, g), FftMul<kInv>(FftLoadGroup(src, g + q), _mm_load_ps(rec), _mm_load_ps(rec + 4)),
                   FftMul<kInv>(FftLoadGroup(src, g + 2 * q), _mm_load_ps(rec + 8), _mm_load_ps(rec + 12)),
                   FftMul<kInv>(FftLoadGroup(src, g + 3 * q), _mm_load_ps(rec + 16), _mm_load_ps(rec + 20)), y);
    // All four results are in y before the first write, so a writer that covers the same floats as
    // src does not disturb this butterfly.
    for (int k = 0; k < 4; ++k) out(g + k * q, y[k]);
  }
}

// ---- Large-order transform.

struct FftLargeOps {
  // Indexed by the order L of a block: the base-2 logarithm of the number of sub-blocks it is
  // split into, which is also the number of rows of a column tile.
  const int32_t* splitFirst;
  // Also indexed by L: the base-2 logarithm of the points of one tile, rows times columns.
  // FftLargeLevel subtracts splitFirst from it to get the column count.
  const int32_t* splitTile;
  int32_t leafMax;   // highest order of a leaf block
  int32_t tileFrom;  // order from which the reversal runs on 64 x 64 tiles
  bool directTiled;  // out of place at orders 17 and 18: tiles straight from src to dst
  // Indexed by kInv: entry 0 is the forward kernel, entry 1 the inverse one.
  void (*passes[2])(float*, int32_t, const float*, float*, int32_t);
  void (*bitReverse)(float*, int32_t, const int32_t*);
  void (*tileReverse)(float*, int32_t, const int32_t*);
  // The count is in floats, not points, and the status it returns is dropped by FftLargeLevel.
  int32_t (*scale)(float, float*, int32_t);
  // The count is in bytes: 8 per complex point.
  void* (*copy)(const void*, void*, int64_t);
};

// One level on a bit-reversed block of order L: the blocks, then the column passes on
// tiles of K rows and W columns, written back interleaved at level 0.
template <bool kInv>
void FftLargeLevel(const FftLargeOps& ops, const FftSpecReal32f* spec, float* data, int32_t L, int32_t depth,
                   float* work) {
  // The 2^L points are seen as K rows of M points. Each row is a smaller bit-reversed block that
  // is transformed first; the column passes then join the K results. W must divide M, and be a
  // multiple of 8 for the gather.
  const int32_t S = ops.splitFirst[L];
  const int64_t K = int64_t{1} << S, M = int64_t{1} << (L - S), W = int64_t{1} << (ops.splitTile[L] - S);
  const bool scaled = (kInv ? spec->scaleInverse : spec->scaleForward) != 0;
  for (int64_t k = 0; k < K; ++k) {
    float* block = data + 2 * k * M;
    if (L - S <= ops.leafMax) {
      // Form 0 leaves the block in groups of four re and four im, which is what the column passes
      // load from the gathered tile.
      ops.passes[kInv](block, static_cast<int32_t>(M), spec->TwiddleTable(), work, 0);
      // Scaling happens only at the leaves. Each point belongs to exactly one leaf, so it is
      // scaled once however deep the recursion goes; scaling at the upper levels as well would
      // apply the factor repeatedly.
      if (scaled) ops.scale(spec->scaleFactor, block, static_cast<int32_t>(2 * M));
    } else {
      // The sub-block comes back in the same grouped layout as a leaf, because levels below depth
      // 0 scatter with form 0.
      FftLargeLevel<kInv>(ops, spec, block, L - S, depth + 1, work);
    }
  }
  // One table serves all blocks of this depth, since they share the same order. The pointer runs
  // on through all tiles and is never reset: each tile has its own factors, stored in the order
  // the passes below use them.
  const float* tw = spec->LevelTwiddles(depth);
  for (int64_t col = 0; col < M; col += W) {
    FftGatherTileImpl(data + 2 * col, work, static_cast<int32_t>(M), static_cast<int32_t>(K), static_cast<int32_t>(W));
    // a is the span in tile points, starting at W because neighbouring rows are W points apart.
    // With K = 32 and W = 64, the radix-4 passes have a = 64, e = 8 and a = 256, e = 2; both cover
    // 4 * a * e = 2048 points, the whole tile.
    int64_t a = W, e = K;
    for (int32_t t = 0; t < S / 2; ++t, a *= 4) {
      e /= 4;
      FftRadix4Pass<kInv>(work, 4 * a * e, a, tw, FftToWork{work});
      // A pass of span a reads a / 4 records of 24 floats, hence 6 * a. The step must match this
      // exactly or every later pass and tile reads wrong factors.
      tw += 6 * a;
    }
    // An odd S leaves one factor of two. In the example above a is now 1024, so the pass joins the
    // two halves of the tile and reads 256 records of 8 floats, 2 * a in all.
    if (S & 1) {
      FftRadix2Pass<kInv>(work, 2 * a, a, tw, FftToWork{work});
      tw += 2 * a;
    }
    FftScatterTileImpl(data + 2 * col, work, static_cast<int32_t>(M), static_cast<int32_t>(K), static_cast<int32_t>(W),
                       depth == 0 ? 1 : 0);
  }
}

// Brings the points into bit-reversed order in dst, then runs the level recursion there in place.
// src may equal dst. The layout of the reversal table depends on c: below tileFrom it is handed
// whole to bitReverse, otherwise it holds the tile partners followed by a swap list.
template <bool kInv>
void FftLargeMain(const FftLargeOps& ops, const FftSpecReal32f* spec, const float* src, float* dst, int32_t c,
                  float* work) {
  const int64_t n = int64_t{1} << c;
  const int32_t* table = spec->BitRevTable();
  if (c < ops.tileFrom) {
    if (src != dst) ops.copy(src, dst, 8 * n);
    ops.bitReverse(dst, static_cast<int32_t>(n), table);
  } else {
    // Tile j: 64 rows n/64 points apart, 64 points from 64 j; partner[j] is where its
    // reversal goes, list the swap list of one 4096-point tile.
    const int64_t tiles = n / 4096;
    const int32_t* partner = table;
    const int32_t* list = table + tiles;
    const int32_t stride = static_cast<int32_t>(n / 64);
    // The in-place branch holds two tiles at once, so work needs room for at least 16384 floats
    // there.
    float* second = work + 2 * 4096;
    auto reverse = [&](const float* from, float* tile) {
      // A point index has the row in its top 6 bits, j in the middle and the column in its low 6
      // bits. Reversing the 12 row and column bits inside the tile and moving the tile to its
      // partner together reverse the full index.
      FftGatherTileImpl(from, tile, stride, 64, 64);
      ops.tileReverse(tile, 4096, list);
    };
    // With separate buffers, each destination tile is read from its partner and written once,
    // which saves the copy and the pairwise exchange. This relies on reversal being its own
    // inverse, so partner[j] also names the source of tile j.
    if (src != dst && ops.directTiled && c <= 18) {
      for (int64_t j = 0; j < tiles; ++j) {
        reverse(src + 2 * partner[j], work);
        FftScatterTileImpl(dst + 128 * j, work, stride, 64, 64, 0);
      }
    } else {
      if (src != dst) ops.copy(src, dst, 8 * n);
      for (int64_t j = 0; j < tiles; ++j) {
        const int64_t i = 64 * j, p = partner[j];
        // Each pair is exchanged once, at its lower tile; at the upper one i > p and nothing is
        // done, as a second exchange would undo the first. For n = 2^18 there are 64 tiles, and
        // tile 1 pairs with tile 32: i = 64, p = 2048.
        if (i < p) {
          reverse(dst + 2 * i, work);
          // Both tiles must be gathered before either is scattered, since each is written over the
          // other's place.
          reverse(dst + 2 * p, second);
          FftScatterTileImpl(dst + 2 * p, work, stride, 64, 64, 0);
          FftScatterTileImpl(dst + 2 * i, second, stride, 64, 64, 0);
        } else if (i == p) {
          // A tile that is its own partner still needs the reversal inside it. Form 0 is used in
          // all these scatters because the points are still interleaved pairs at this stage.
          reverse(dst + 2 * i, work);
          FftScatterTileImpl(dst + 2 * i, work, stride, 64, 64, 0);
        }
      }
    }
  }
  // Depth 0 selects the first level table and makes the last scatter write interleaved points. The
  // reversal is finished by now, so work can be reused for the column tiles.
  FftLargeLevel<kInv>(ops, spec, dst, c, 0, work);
}

}  // namespace

// The tile kernels of variant T.
#define EK_FFT_TILE_MEMBERS(T)                                                                                         \
  int32_t FftCopyBlock_##T(const void* src, void* dst, int32_t n) {                                                    \
    if (!src || !dst) return VecErrNullPointer;                                                                        \
    if (n < 1) return VecErrLength;                                                                                    \
    VecCopyBytes_##T(src, dst, n);                                                                                     \
    return VecOk;                                                                                                      \
  }                                                                                                                    \
  void FftGatherTile_##T(const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols) {                  \
    FftGatherTileImpl(src, tile, stride, rows, cols);                                                                  \
  }                                                                                                                    \
  void FftScatterTile_##T(float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols, int32_t form) {   \
    FftScatterTileImpl(dst, tile, stride, rows, cols, form);                                                           \
  }                                                                                                                    \
  void FftRadix2Pass_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw) {                        \
    FftRadix2Pass<false>(src, int64_t{2} * a * e, a, tw, FftToWork{dst});                                              \
  }                                                                                                                    \
  void FftRadix2PassInverse_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw) {                 \
    FftRadix2Pass<true>(src, int64_t{2} * a * e, a, tw, FftToWork{dst});                                               \
  }                                                                                                                    \
  void FftRadix4Pass_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw) {                        \
    FftRadix4Pass<false>(src, int64_t{4} * a * e, a, tw, FftToWork{dst});                                              \
  }                                                                                                                    \
  void FftRadix4PassInverse_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw) {                 \
    FftRadix4Pass<true>(src, int64_t{4} * a * e, a, tw, FftToWork{dst});                                               \
  }                                                                                                                    \
  void FftGatherTilePlanar_##T(const float* re, const float* im, float* tile, int32_t stride, int32_t rows,            \
                               int32_t cols) {                                                                         \
    FftGatherTilePlanarImpl(re, im, tile, stride, rows, cols);                                                         \
  }                                                                                                                    \
  void FftScatterTilePlanar_##T(float* re, float* im, const float* tile, int32_t stride, int32_t rows, int32_t cols) { \
    FftScatterTilePlanarImpl(re, im, tile, stride, rows, cols);                                                        \
  }

// The four members differ only in direction and writer. src and tw must be 16-byte aligned, the
// destinations need not be; count may stop short of a, leaving the rest of each output quarter
// untouched.
#define EK_FFT_NATURAL_MEMBERS(T)                                                                                \
  void FftRadix4PassToInterleaved_##T(const float* src, float* dst, int32_t a, int32_t count, const float* tw) { \
    FftRadix4Natural<false>(src, a, count, tw, FftToInterleaved{dst});                                           \
  }                                                                                                              \
  void FftRadix4PassInverseToInterleaved_##T(const float* src, float* dst, int32_t a, int32_t count,             \
                                             const float* tw) {                                                  \
    FftRadix4Natural<true>(src, a, count, tw, FftToInterleaved{dst});                                            \
  }                                                                                                              \
  void FftRadix4PassToPlanar_##T(const float* src, float* dstRe, float* dstIm, int32_t a, int32_t count,         \
                                 const float* tw) {                                                              \
    FftRadix4Natural<false>(src, a, count, tw, FftToPlanar{dstRe, dstIm});                                       \
  }                                                                                                              \
  void FftRadix4PassInverseToPlanar_##T(const float* src, float* dstRe, float* dstIm, int32_t a, int32_t count,  \
                                        const float* tw) {                                                       \
    FftRadix4Natural<true>(src, a, count, tw, FftToPlanar{dstRe, dstIm});                                        \
  }

// The large-order transforms of variant T with its plan constants.
#define EK_FFT_LARGE_MEMBERS(T, LEAF, TILE, DIRECT)                                                              \
  namespace {                                                                                                    \
  const FftLargeOps kLargeOps = {FftSplitFirst_##T,                                                              \
                                 FftSplitTile_##T,                                                               \
                                 LEAF,                                                                           \
                                 TILE,                                                                           \
                                 DIRECT,                                                                         \
                                 {FftComplexForwardPasses_##T, FftComplexInversePasses_##T},                     \
                                 FftBitReverseInPlace_##T,                                                       \
                                 FftBitReverseTile_##T,                                                          \
                                 VecMulScalarInPlace32f_##T,                                                     \
                                 VecCopyBytes_##T};                                                              \
  }                                                                                                              \
  void FftLargeForward_##T(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {   \
    FftLargeMain<false>(kLargeOps, spec, src, dst, c, work);                                                     \
  }                                                                                                              \
  void FftLargeInverse_##T(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work) {   \
    FftLargeMain<true>(kLargeOps, spec, src, dst, c, work);                                                      \
  }                                                                                                              \
  void FftLargeForwardStep_##T(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) { \
    FftLargeLevel<false>(kLargeOps, spec, data, c, depth, work);                                                 \
  }                                                                                                              \
  void FftLargeInverseStep_##T(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work) { \
    FftLargeLevel<true>(kLargeOps, spec, data, c, depth, work);                                                  \
  }
