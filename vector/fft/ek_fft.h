// Real single-precision FFT of N = 2^order points: the transform record, the
// five operations, the record sizing and table builders, and the bit-reversal and
// generic complex kernels.
//
// Notation: c = order - 1 is the complex order and M = 2^c the point count of the
// complex FFT the transforms run; Q = N/4. A complex value is two floats (real,
// imaginary). Round32 rounds an address or size up to a multiple of 32 bytes.
//
// Kernels below the operations take plain pointers and counts, check nothing,
// allocate nothing and return no status. Tables are built once into the record and
// only read afterwards.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_status.h"

// ---- Transform record.
//
// 21 32-bit words at a 32-byte boundary, followed in the same block by its tables.
// Table words hold the byte offset of the table from the record's start (0: none);
// the accessors turn them into addresses.
struct FftSpecReal32f {
  int32_t id;                      // 6 while valid, 0 after Free or a build refused on its flag
  int32_t order;                   // log2 N
  int32_t scaleForward;            // 1: the forward transform multiplies by scaleFactor
  int32_t scaleInverse;            // 1: the inverse transform multiplies by scaleFactor
  float scaleFactor;               // 1/N, 1/sqrt(N), or 0 when neither direction scales
  int32_t hint;                    // the caller's hint, stored and not read
  int32_t workBytes;               // work buffer the transforms need, 0 for none
  int32_t owned;                   // 1 when FftInitReal32f allocated the block
  int32_t reserved;                // always 0
  uint32_t bitRevTable;            // reversal table, swap list or tile tables; right behind the header
  uint32_t twiddleTable;           // complex FFT twiddles, or those of the innermost sub-transform
  uint32_t combineTable;           // joins the blocks of the unsplit large generic orders
  uint32_t groupCombineTable;      // always 0
  uint32_t realForwardTable;       // forward real split
  uint32_t realInverseTable;       // inverse real split
  uint32_t levelBlockTwiddles[3];  // generic large orders: twiddles of each level's short transforms
  uint32_t levelTwiddles[3];       // large orders: column-pass twiddles per split level, 0 outermost

  template <class T = float>
  const T* Table(uint32_t offset) const {
    return offset ? reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(this) + offset) : nullptr;
  }
  // The offset of a table that lies in this record's block.
  uint32_t OffsetOf(const void* table) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(table) - reinterpret_cast<const uint8_t*>(this));
  }
  const int32_t* BitRevTable() const { return Table<int32_t>(bitRevTable); }
  const float* TwiddleTable() const { return Table(twiddleTable); }
  const float* CombineTable() const { return Table(combineTable); }
  const float* RealForwardTable() const { return Table(realForwardTable); }
  const float* RealInverseTable() const { return Table(realInverseTable); }
  const float* LevelBlockTwiddles(int depth) const { return Table(levelBlockTwiddles[depth]); }
  const float* LevelTwiddles(int depth) const { return Table(levelTwiddles[depth]); }
};
static_assert(sizeof(FftSpecReal32f) == 84, "the header is 21 32-bit words");

inline constexpr int32_t FftSpecId = 6;
inline constexpr int32_t FftHeaderBytes = 84;
inline constexpr int32_t FftMaxOrder = 30;       // first range check of the order
inline constexpr int32_t FftMaxBuiltOrder = 27;  // N at most 2^27: orders 28 to 30 are refused too
inline constexpr int32_t FftSplitCount = 31;     // split tables are indexed by complex order 0..30

// Path limits of each variant, in real orders: the real kernels alone up to
// FftRealMax_<Tag>, one twiddle table (the one-call kernel, then bit reversal and
// passes at the top order) up to FftMediumMax_<Tag>, the large path above.
inline constexpr int32_t FftRealMax_Gen = 5, FftMediumMax_Gen = 11;
inline constexpr int32_t FftRealMax_Sse2 = 4, FftMediumMax_Sse2 = 16;
inline constexpr int32_t FftRealMax_Sse3 = 4, FftMediumMax_Sse3 = 17;
inline constexpr int32_t FftRealMax_Ssse3 = 4, FftMediumMax_Ssse3 = 18;
inline constexpr int32_t FftRealMax_Sse41 = 4, FftMediumMax_Sse41 = 18;
inline constexpr int32_t FftRealMax_Avx = 4, FftMediumMax_Avx = 18;

// Scaling flags of FftInitReal32f.
enum : int32_t {
  FftScaleForward = 1,  // forward by 1/N
  FftScaleInverse = 2,  // inverse by 1/N
  FftScaleBoth = 4,     // both by 1/sqrt(N)
  FftScaleNone = 8,
};

// ---- The five operations (stubs over six-entry tables).
int32_t FftInitReal32f(FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint);
int32_t FftGetBufferSizeReal32f(const FftSpecReal32f* spec, int32_t* bytes);
int32_t FftForwardReal32f(float* data, const FftSpecReal32f* spec, uint8_t* buffer);
int32_t FftInverseReal32f(float* data, const FftSpecReal32f* spec, uint8_t* buffer);
int32_t FftFreeReal32f(FftSpecReal32f* spec);
EK_VEC_FAMILY(FftInitReal32f, int32_t, (FftSpecReal32f * *spec, int32_t order, int32_t flag, int32_t hint))
EK_VEC_FAMILY(FftForwardReal32f, int32_t, (float* data, const FftSpecReal32f* spec, uint8_t* buffer))
EK_VEC_FAMILY(FftInverseReal32f, int32_t, (float* data, const FftSpecReal32f* spec, uint8_t* buffer))
// One implementation serves all six slots of these two.
using FftGetBufferSizeReal32fFn = int32_t (*)(const FftSpecReal32f* spec, int32_t* bytes);
using FftFreeReal32fFn = int32_t (*)(FftSpecReal32f* spec);
int32_t FftGetBufferSizeReal32f_Gen(const FftSpecReal32f* spec, int32_t* bytes);
int32_t FftFreeReal32f_Gen(FftSpecReal32f* spec);
extern const FftGetBufferSizeReal32fFn FftGetBufferSizeReal32fTable[VecVariantCount];
extern const FftFreeReal32fFn FftFreeReal32fTable[VecVariantCount];

// ---- Sizing and building, per variant.
//
// FftRealSpecSizes: record block, init buffer and work buffer (workBytes + 32, or 0)
// for an order; the outputs are left alone on failure. FftBuildRealSpec: fills a
// block (at least the record size) with the header and every table; initBuffer (at
// least the init size) is needed above order 10 and holds only build scratch.
#define EK_FFT_SPEC_ROUTINES(T)                                                                                     \
  int32_t FftRealSpecSizes_##T(int32_t order, int32_t flag, int32_t hint, int32_t* recordBytes, int32_t* initBytes, \
                               int32_t* workBytes);                                                                 \
  int32_t FftBuildRealSpec_##T(FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* block,    \
                               uint8_t* initBuffer);                                                                \
  int32_t FftZeroBytes_##T(void* bytes, int32_t count);                                                             \
  float* FftBuildSines_##T(int32_t order, float* table);                                                            \
  float* FftBuildRealForwardTable_##T(int32_t order, const float* sines, int32_t sineOrder, float* out);            \
  /* Large path: sizes of complex order c. */                                                                       \
  void FftLargeSpecSizes_##T(int32_t c, int64_t* recordBytes, int64_t* initBytes, int64_t* workBytes);              \
  uint8_t* FftBuildLargePlan_##T(FftSpecReal32f* spec, int32_t c, const float* sines, int32_t sineOrder,            \
                                 uint8_t* area, uint8_t* scratch);                                                  \
  uint8_t* FftBuildLargeLevel_##T(FftSpecReal32f* spec, int32_t c, const float* sines, int32_t sineOrder,           \
                                  int32_t depth, uint8_t* area, uint8_t* scratch);                                  \
  /* Split of a large complex order: radix-2 levels done by column passes, and log2 */                              \
  /* of the points of one column tile. 0 in FftSplitFirst: not split. */                                            \
  extern const int32_t FftSplitFirst_##T[FftSplitCount];                                                            \
  extern const int32_t FftSplitTile_##T[FftSplitCount];
EK_FFT_SPEC_ROUTINES(Gen)
EK_FFT_SPEC_ROUTINES(Sse2)
EK_FFT_SPEC_ROUTINES(Sse3)
EK_FFT_SPEC_ROUTINES(Ssse3)
EK_FFT_SPEC_ROUTINES(Sse41)
EK_FFT_SPEC_ROUTINES(Avx)
#undef EK_FFT_SPEC_ROUTINES

// Transforms of one variant (data in, data out, record, work buffer or null).
#define EK_FFT_DRIVERS(T)                                                                                      \
  int32_t FftRealForwardDriver_##T(const float* src, float* dst, const FftSpecReal32f* spec, uint8_t* buffer); \
  int32_t FftRealInverseDriver_##T(const float* src, float* dst, const FftSpecReal32f* spec, uint8_t* buffer);
EK_FFT_DRIVERS(Gen)
EK_FFT_DRIVERS(Sse2)
EK_FFT_DRIVERS(Sse3)
EK_FFT_DRIVERS(Ssse3)
EK_FFT_DRIVERS(Sse41)
EK_FFT_DRIVERS(Avx)
#undef EK_FFT_DRIVERS

// Real split of M complex values (sign unread): forward in place on bins 1..M-1 of
// the complex spectrum; inverse from the packed spectrum (src may be dst) into twice
// the complex spectrum, bin 0 untouched. SSE-class members read the grouped table
// and need M a multiple of 8; the generic ones the plain pairs, any power of two.
#define EK_FFT_SPLIT(T)                                                                  \
  void FftRealForwardPost_##T(float* data, int32_t m, int32_t sign, const float* table); \
  void FftRealInversePre_##T(const float* src, float* dst, int32_t m, int32_t sign, const float* table);
EK_FFT_SPLIT(Gen)
EK_FFT_SPLIT(Sse2)
EK_FFT_SPLIT(Sse3)
EK_FFT_SPLIT(Ssse3)
EK_FFT_SPLIT(Sse41)
EK_FFT_SPLIT(Avx)
#undef EK_FFT_SPLIT

// ---- Tables.
//
// Every builder returns where the next table may start (Round32 of the end of what
// it reserved). Sines are read through a quarter-wave table of sine order b:
// sin(2*pi*j/2^t) is entry j * 2^(b - t).

// sin(k*pi/512), k = 0..256: the quarter wave of sine order 10 (orders up to 10).
inline constexpr int32_t FftStaticSineCount = 257;
inline constexpr int32_t FftStaticSineOrder = 10;
extern const float FftStaticSines[FftStaticSineCount];

// Reversal table of complex order c (c >= 2): M/4 entries 2*rev(i) over c - 2 bits, and
// a closing 0. The Ssse3 builder serves Avx, Sse41, Ssse3; the Sse2 one Sse3, Sse2.
int32_t* FftBuildBitReverseTable_Ssse3(int32_t c, int32_t* out);
int32_t* FftBuildBitReverseTable_Sse2(int32_t c, int32_t* out);
// Swap list of complex order c (the generic variant's bit-reverse table).
int32_t* FftBuildBitReverseTable_Gen(int32_t c, int32_t* out);

// Twiddles of complex order c. Sse41 (for Avx, Sse41), Ssse3 and Sse3: radix-4
// sub-tables of spans 4, 16, ... and a radix-2 one for odd c; Sse2: radix-4 sizes
// of c's parity only; Gen: M/4 + 1 records of six floats.
float* FftBuildTwiddles_Sse41(int32_t c, const float* sines, int32_t sineOrder, float* out);
float* FftBuildTwiddles_Ssse3(int32_t c, const float* sines, int32_t sineOrder, float* out);
float* FftBuildTwiddles_Sse3(int32_t c, const float* sines, int32_t sineOrder, float* out);
float* FftBuildTwiddles_Sse2(int32_t c, const float* sines, int32_t sineOrder, float* out);
float* FftBuildTwiddles_Gen(int32_t c, const float* sines, int32_t sineOrder, float* out);

// Inverse real-split tables (the forward builders are per variant, above).
float* FftBuildRealInverseTable_Ssse3(int32_t order, const float* sines, int32_t sineOrder, float* out);
float* FftBuildRealInverseTable_Sse3(int32_t order, const float* sines, int32_t sineOrder, float* out);
float* FftBuildRealInverseTable_Sse2(int32_t order, const float* sines, int32_t sineOrder, float* out);
float* FftBuildRealInverseTable_Gen(int32_t order, const float* sines, int32_t sineOrder, float* out);

// Tile tables of complex order m with tiles of 2^h by 2^h points: the partner table
// (2^(m - 2h) entries) and right behind it the swap list of order 2h. The swap list
// of order t: pairs (4k, 4d), a 0, the self-reversed 4k descending, a closing 0;
// t < 2 writes nothing and returns list. _Avx serves Avx, Sse41, Ssse3; _Sse3 Sse3, Sse2.
int32_t* FftBuildTileTables_Avx(int32_t m, int32_t h, int32_t* out);
int32_t* FftBuildTileSwapList_Avx(int32_t t, int32_t* list);
int32_t* FftBuildTileTables_Sse3(int32_t m, int32_t h, int32_t* out);
int32_t* FftBuildTileSwapList_Sse3(int32_t t, int32_t* list);

// ---- Bit reversal.
//
// Group members (n = 8 or n >= 16) read the reversal table; swap-list members (tile,
// tile copy, the generic pair) read a swap list of order log2 n and do nothing in
// place for n < 4. Copies need non-overlapping arrays. Element widths: 8 bytes
// (float pairs, no suffix, and 64s), 4 bytes (32f), 8 bytes as doubles (64f),
// 16 bytes (64fc, double pairs).
#define EK_FFT_BITREV_COMMON(T)                                                                    \
  void FftBitReverseInPlace_##T(float* data, int32_t n, const int32_t* table);                     \
  void FftBitReverseCopy_##T(const float* src, float* dst, int32_t n, const int32_t* table);       \
  void FftBitReverseTile_##T(float* data, int32_t n, const int32_t* list);                         \
  void FftBitReverseInPlace32f_##T(float* data, int32_t n, const int32_t* table);                  \
  void FftBitReverseCopy32f_##T(const float* src, float* dst, int32_t n, const int32_t* table);    \
  void FftBitReverseTile32f_##T(float* data, int32_t n, const int32_t* list);                      \
  void FftBitReverseTileCopy32f_##T(const float* src, float* dst, int32_t n, const int32_t* list); \
  void FftBitReverseTileCopy_##T(const float* src, float* dst, int32_t n, const int32_t* list);    \
  void FftBitReverseTile64s_##T(void* data, int32_t n, const int32_t* list);
#define EK_FFT_BITREV_DOUBLE(T)                                                                    \
  void FftBitReverseInPlace64f_##T(double* data, int32_t n, const int32_t* table);                 \
  void FftBitReverseCopy64f_##T(const double* src, double* dst, int32_t n, const int32_t* table);  \
  void FftBitReverseTile64f_##T(double* data, int32_t n, const int32_t* list);                     \
  void FftBitReverseInPlace64fc_##T(double* data, int32_t n, const int32_t* table);                \
  void FftBitReverseCopy64fc_##T(const double* src, double* dst, int32_t n, const int32_t* table); \
  void FftBitReverseTile64fc_##T(double* data, int32_t n, const int32_t* list);
EK_FFT_BITREV_COMMON(Avx)
EK_FFT_BITREV_COMMON(Sse41)
EK_FFT_BITREV_COMMON(Ssse3)
EK_FFT_BITREV_COMMON(Sse3)
EK_FFT_BITREV_COMMON(Sse2)
EK_FFT_BITREV_DOUBLE(Avx)
EK_FFT_BITREV_DOUBLE(Sse41)
EK_FFT_BITREV_DOUBLE(Ssse3)
#undef EK_FFT_BITREV_COMMON
#undef EK_FFT_BITREV_DOUBLE

// Copy of the group members: reads run in order up to this many elements, writes above.
inline constexpr int32_t FftBitReverseCopyTurn = 32768;          // 8-, 16-byte members (Avx, Sse41, Ssse3, Sse2)
inline constexpr int32_t FftBitReverseCopyTurnSse3 = 65536;      // FftBitReverseCopy_Sse3
inline constexpr int32_t FftBitReverseCopy32fTurn = 65536;       // 4-byte members
inline constexpr int32_t FftBitReverseCopy32fTurnSse3 = 131072;  // FftBitReverseCopy32f_Sse3

// ---- Generic complex core.
//
// Bit reversal of n complex values by the swap list of order log2 n (in place: n < 4
// does nothing). The passes turn n bit-reversed values (4 <= n <= 4096) into their
// unnormalised forward or inverse transform in natural order, reading the generic
// twiddle table of order log2 n. Single precision, every operation rounded.
void FftBitReverseInPlace_Gen(float* data, int32_t n, const int32_t* list);
void FftBitReverseCopy_Gen(const float* src, float* dst, int32_t n, const int32_t* list);
void FftComplexForwardPasses_Gen(float* data, int32_t n, const float* twiddles);
void FftComplexInversePasses_Gen(float* data, int32_t n, const float* twiddles);

// ---- Medium-order complex FFT (SIMD variants).
//
// Unscaled radix-4 decimation in time with a radix-2 pass for odd orders (Sse2: a
// radix-8 first pass instead), on n = 2^m interleaved points, reading the variant's
// twiddle table and reversal table of order m. Quad-split layout: points 4g..4g+3
// as one 32-byte group, four real parts then four imaginary parts.
//
// One call: src (natural order) to dst (may be src), n >= 8; the work area (8n
// bytes, 16-byte aligned) is unused for n = 8 and when dst differs from src and is
// 16-byte aligned. Passes: data in bit-reversed order, n >= 32, transformed in place;
// the work area is unused when data is 16-byte aligned; form 1 leaves the result
// interleaved, any other form quad-split. Nothing is checked.
#define EK_FFT_MEDIUM(T)                                                                                            \
  void FftComplexForward_##T(const float* src, float* dst, int32_t n, const float* twiddles, const int32_t* bitRev, \
                             float* work);                                                                          \
  void FftComplexInverse_##T(const float* src, float* dst, int32_t n, const float* twiddles, const int32_t* bitRev, \
                             float* work);                                                                          \
  void FftComplexForwardPasses_##T(float* data, int32_t n, const float* twiddles, float* work, int32_t form);       \
  void FftComplexInversePasses_##T(float* data, int32_t n, const float* twiddles, float* work, int32_t form);
EK_FFT_MEDIUM(Avx)
EK_FFT_MEDIUM(Sse41)
EK_FFT_MEDIUM(Ssse3)
EK_FFT_MEDIUM(Sse3)
EK_FFT_MEDIUM(Sse2)
#undef EK_FFT_MEDIUM

// Planar and dual forms (Avx, Sse41, Ssse3; nothing in the library calls them).
//
// Planar: real and imaginary planes (4-byte aligned); one call for n >= 8 (dst planes
// may be or overlap the src planes), passes for n >= 32 on bit-reversed planes; both
// always work in the work area (8n bytes, 16-byte aligned, apart from the planes).
// Dual: two transforms of n >= 32 points, results quad-split, U's n points then V's.
// Dual complex reads 32-byte records (re u, im u, re v, im v, 16 unread bytes); the
// work area (16n bytes) is unused when dst differs from src and is 16-byte aligned.
// Dual split reads re u, re v at re + 4p and im u, im v at im + 4p (floats 2 and 3 of
// each step unread) and works in dst (16n bytes, 16-byte aligned, apart from the input).
#define EK_FFT_PLANAR_DUAL(T)                                                                                     \
  void FftPlanarComplexForward_##T(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, \
                                   const float* twiddles, const int32_t* bitRev, float* work);                    \
  void FftPlanarComplexInverse_##T(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int32_t n, \
                                   const float* twiddles, const int32_t* bitRev, float* work);                    \
  void FftPlanarComplexForwardPasses_##T(float* re, float* im, int32_t n, const float* twiddles, float* work);    \
  void FftPlanarComplexInversePasses_##T(float* re, float* im, int32_t n, const float* twiddles, float* work);    \
  void FftDualComplexForward_##T(const float* src, float* dst, int32_t n, const float* twiddles,                  \
                                 const int32_t* bitRev, float* work);                                             \
  void FftDualComplexInverse_##T(const float* src, float* dst, int32_t n, const float* twiddles,                  \
                                 const int32_t* bitRev, float* work);                                             \
  void FftDualSplitForward_##T(const float* re, const float* im, float* dst, int32_t n, const float* twiddles,    \
                               const int32_t* bitRev);                                                            \
  void FftDualSplitInverse_##T(const float* re, const float* im, float* dst, int32_t n, const float* twiddles,    \
                               const int32_t* bitRev);
EK_FFT_PLANAR_DUAL(Avx)
EK_FFT_PLANAR_DUAL(Sse41)
EK_FFT_PLANAR_DUAL(Ssse3)
#undef EK_FFT_PLANAR_DUAL

// Constants of a variant's complex kernels: cos(2*pi*k/8) and -sin(2*pi*k/8) for
// k = 0..3 (0.7071068 is the float 0x3F3504F4), then sign masks negating lane 2,
// lane 3, and lanes 0 and 2.
struct alignas(16) FftKernelConstantBlock {
  float cosines[4];
  float negSines[4];
  uint32_t negLane2[4];
  uint32_t negLane3[4];
  uint32_t negLanes02[4];
};
static_assert(sizeof(FftKernelConstantBlock) == 80);
extern const FftKernelConstantBlock FftKernelConstants_Avx;
extern const FftKernelConstantBlock FftKernelConstants_Sse41;
extern const FftKernelConstantBlock FftKernelConstants_Ssse3;
extern const FftKernelConstantBlock FftKernelConstants_Sse3;
extern const FftKernelConstantBlock FftKernelConstants_Sse2;

// ---- Tile kernels (SIMD variants).
//
// A tile is rows x cols points stored row after row (16-byte aligned); rows are taken
// `stride` points apart from the array. Gather and scatter move the bytes as they are;
// the scatter with form 1 turns quad-split groups into interleaved points. cols is a
// multiple of 8. The radix passes run on quad-split points (16-byte aligned, dst may be
// src) in e groups of 2a (radix 2) or 4a (radix 4) points; every group reads the same
// twiddles: per run of four positions one 8-float record (radix 2) or three, applied
// to the third, second and fourth quarter (radix 4). The inverse passes conjugate them.
// FftCopyBlock copies n bytes: -8 for a null pointer, -6 for n < 1. The planar
// gather/scatter take cols real and imaginary parts from re/im + r*stride (floats) to
// quad-split tile rows and back. The natural-order passes (one group of count
// positions) take factors for the second, third and fourth quarter in that order and
// write interleaved or planar points.
#define EK_FFT_TILES(T)                                                                                             \
  int32_t FftCopyBlock_##T(const void* src, void* dst, int32_t n);                                                  \
  void FftGatherTile_##T(const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols);                \
  void FftScatterTile_##T(float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols, int32_t form); \
  void FftRadix2Pass_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw);                      \
  void FftRadix2PassInverse_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw);               \
  void FftRadix4Pass_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw);                      \
  void FftRadix4PassInverse_##T(const float* src, float* dst, int32_t a, int32_t e, const float* tw);               \
  void FftGatherTilePlanar_##T(const float* re, const float* im, float* tile, int32_t stride, int32_t rows,         \
                               int32_t cols);                                                                       \
  void FftScatterTilePlanar_##T(float* re, float* im, const float* tile, int32_t stride, int32_t rows, int32_t cols);
#define EK_FFT_NATURAL_PASSES(T)                                                                                       \
  void FftRadix4PassToInterleaved_##T(const float* src, float* dst, int32_t a, int32_t count, const float* tw);        \
  void FftRadix4PassInverseToInterleaved_##T(const float* src, float* dst, int32_t a, int32_t count, const float* tw); \
  void FftRadix4PassToPlanar_##T(const float* src, float* dstRe, float* dstIm, int32_t a, int32_t count,               \
                                 const float* tw);                                                                     \
  void FftRadix4PassInverseToPlanar_##T(const float* src, float* dstRe, float* dstIm, int32_t a, int32_t count,        \
                                        const float* tw);
EK_FFT_TILES(Avx)
EK_FFT_TILES(Sse41)
EK_FFT_TILES(Ssse3)
EK_FFT_TILES(Sse3)
EK_FFT_TILES(Sse2)
EK_FFT_NATURAL_PASSES(Avx)
EK_FFT_NATURAL_PASSES(Sse41)
EK_FFT_NATURAL_PASSES(Ssse3)
#undef EK_FFT_TILES
#undef EK_FFT_NATURAL_PASSES

// ---- Large orders.
//
// Complex transform of 2^c points from src to dst (may be src), in natural order and
// interleaved, scaled by scaleFactor when the direction's scaling flag is set (each
// point once, in the leaves). The record holds the large plan of complex order c; the
// work area holds workBytes, 32-byte aligned (generic orders 11 and 12: none). The step
// routines transform a bit-reversed block of order c in place at the given level,
// leaving it quad-split (generic: interleaved).
#define EK_FFT_LARGE(T)                                                                                         \
  void FftLargeForward_##T(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work);   \
  void FftLargeInverse_##T(const FftSpecReal32f* spec, const float* src, float* dst, int32_t c, float* work);   \
  void FftLargeForwardStep_##T(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work); \
  void FftLargeInverseStep_##T(const FftSpecReal32f* spec, float* data, int32_t c, int32_t depth, float* work);
EK_FFT_LARGE(Gen)
EK_FFT_LARGE(Sse2)
EK_FFT_LARGE(Sse3)
EK_FFT_LARGE(Ssse3)
EK_FFT_LARGE(Sse41)
EK_FFT_LARGE(Avx)
#undef EK_FFT_LARGE

// Joins the n/block transformed blocks of a bit-reversed array into the transform of
// all n points, 256-float strips at a time; twiddles: the combine table of n points.
void FftRadix2CombineForward(float* data, int32_t n, int32_t block, const float* twiddles, int32_t strip);
void FftRadix2CombineInverse(float* data, int32_t n, int32_t block, const float* twiddles, int32_t strip);
