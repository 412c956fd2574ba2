// Real FFT, Sse41 variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Sse41[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 4, 4, 4, 5, 8, 7, 8, 8, 8, 8, 8, 8, 8};
// Nonzero from complex order 18, where 4 in FftSplitFirst_Sse41 pairs with 10 here. The first
// table does not rise steadily: it holds 8 at order 22, 7 at 23 and 8 again from 24, while this
// one stays at 14 from 22 on.
const int32_t FftSplitTile_Sse41[FftSplitCount] = {0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                                   0, 0, 10, 10, 10, 12, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {
// tileFrom is 19, one above the first nonzero complex order, 18. Three builders are borrowed: the
// bit-reversal and inverse real tables from Ssse3 and the tile tables from Avx, so a layout change
// in those variants affects this plan as well.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Sse41,
    .mediumMax = FftMediumMax_Sse41,
    .leafMax = FftMediumMax_Sse41 - 1,
    .tileFrom = 19,
    .generic = false,
    .splitFirst = FftSplitFirst_Sse41,
    .splitTile = FftSplitTile_Sse41,
    .zero = FftZeroBytes_Sse41,
    .sines = FftBuildSines_Sse41,
    .bitReverse = FftBuildBitReverseTable_Ssse3,
    .twiddles = FftBuildTwiddles_Sse41,
    .realForward = FftBuildRealForwardTable_Sse41,
    .realInverse = FftBuildRealInverseTable_Ssse3,
    .tileTables = FftBuildTileTables_Avx,
    .largeSizes = FftLargeSpecSizes_Sse41,
    .largePlan = FftBuildLargePlan_Sse41,
    .largeLevel = FftBuildLargeLevel_Sse41,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Sse41, Simd)

float* FftBuildRealForwardTable_Sse41(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  // Only the forward table is built here; the plan takes its inverse counterpart from Ssse3.
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
float* FftBuildTwiddles_Sse41(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  // Passes false like Sse3, not true like Sse2.
  return FftTwiddlesSimd(c, sines, sineOrder, out, false);
}

EK_FFT_BITREV_MEMBERS(Sse41, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
EK_FFT_BITREV_DOUBLE_MEMBERS(Sse41)
