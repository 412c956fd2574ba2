// Real FFT, Ssse3 variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Ssse3[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 4, 4, 4, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// Read at the same index as FftSplitFirst_Ssse3, so the two tables change together: order 21 takes
// 5 there and 13 here. Both hold 0 through order 17 and have their first nonzero pair, 4 and 10,
// at order 18.
const int32_t FftSplitTile_Ssse3[FftSplitCount] = {0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                                   0, 0, 10, 10, 10, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15};

namespace {
// Sizes, split tables and builder functions that set this variant apart. The tile tables come from
// the Avx builder, so a change to that function reaches this plan too, while the other builders
// named here are Ssse3 ones. The leaf limit is derived from the medium limit and stays one below
// it.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Ssse3,
    .mediumMax = FftMediumMax_Ssse3,
    .leafMax = FftMediumMax_Ssse3 - 1,
    .tileFrom = 19,
    .generic = false,
    .splitFirst = FftSplitFirst_Ssse3,
    .splitTile = FftSplitTile_Ssse3,
    .zero = FftZeroBytes_Ssse3,
    .sines = FftBuildSines_Ssse3,
    .bitReverse = FftBuildBitReverseTable_Ssse3,
    .twiddles = FftBuildTwiddles_Ssse3,
    .realForward = FftBuildRealForwardTable_Ssse3,
    .realInverse = FftBuildRealInverseTable_Ssse3,
    .tileTables = FftBuildTileTables_Avx,
    .largeSizes = FftLargeSpecSizes_Ssse3,
    .largePlan = FftBuildLargePlan_Ssse3,
    .largeLevel = FftBuildLargeLevel_Ssse3,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Ssse3, Simd)

float* FftBuildRealForwardTable_Ssse3(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  // The last argument is the sole difference from the inverse table's builder: true here, false
  // there.
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
float* FftBuildRealInverseTable_Ssse3(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, false);
}
float* FftBuildTwiddles_Ssse3(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  return FftTwiddlesSimd(c, sines, sineOrder, out, false);
}
// Takes no sines, since a bit-reversal permutation depends on the size alone.
int32_t* FftBuildBitReverseTable_Ssse3(int32_t c, int32_t* out) { return FftReversalTable(c, out); }

EK_FFT_BITREV_MEMBERS(Ssse3, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
EK_FFT_BITREV_DOUBLE_MEMBERS(Ssse3)
