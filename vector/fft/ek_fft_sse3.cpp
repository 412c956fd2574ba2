// Real FFT, Sse3 variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Sse3[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 3, 4, 4, 4, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// Nonzero from complex order 17, one order later than in the Sse2 tables. Order 17 pairs 3 in
// FftSplitFirst_Sse3 with 9 here, and order 21 pairs 5 with 13; from 22 on the pair stays 8 and
// 15.
const int32_t FftSplitTile_Sse3[FftSplitCount] = {0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                                  0, 9, 10, 10, 10, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15};

namespace {
// tileFrom follows the tables again: first nonzero complex order 17, plus one, gives 18. The
// bit-reversal table comes from the Sse2 builder, while the other builders are this variant's own.
// leafMax is derived from FftMediumMax_Sse3, so changing that limit moves both fields.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Sse3,
    .mediumMax = FftMediumMax_Sse3,
    .leafMax = FftMediumMax_Sse3 - 1,
    .tileFrom = 18,
    .generic = false,
    .splitFirst = FftSplitFirst_Sse3,
    .splitTile = FftSplitTile_Sse3,
    .zero = FftZeroBytes_Sse3,
    .sines = FftBuildSines_Sse3,
    .bitReverse = FftBuildBitReverseTable_Sse2,
    .twiddles = FftBuildTwiddles_Sse3,
    .realForward = FftBuildRealForwardTable_Sse3,
    .realInverse = FftBuildRealInverseTable_Sse3,
    .tileTables = FftBuildTileTables_Sse3,
    .largeSizes = FftLargeSpecSizes_Sse3,
    .largePlan = FftBuildLargePlan_Sse3,
    .largeLevel = FftBuildLargeLevel_Sse3,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Sse3, Simd)

float* FftBuildRealForwardTable_Sse3(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
float* FftBuildRealInverseTable_Sse3(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  // Same helper as the forward table; only the false flag differs.
  return FftRealTableSimd(order, sines, sineOrder, out, false);
}
float* FftBuildTwiddles_Sse3(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  // False here, unlike the Sse2 builder, which passes true to the same helper.
  return FftTwiddlesSimd(c, sines, sineOrder, out, false);
}
// Serves two plans, Sse2 and Sse3, so its output has to suit the kernels of both.
int32_t* FftBuildTileTables_Sse3(int32_t m, int32_t h, int32_t* out) { return FftTileTables(m, h, out); }
int32_t* FftBuildTileSwapList_Sse3(int32_t t, int32_t* list) { return FftSwapList(t, list); }

// These kernels are the Sse3-suffixed ones; Sse2 and Sse41 name the unsuffixed pair instead.
EK_FFT_BITREV_MEMBERS(Sse3, FftBitReverseCopyTurnSse3, FftBitReverseCopy32fTurnSse3)
