// Real FFT, Sse41 variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Sse41[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 5, 8, 7, 8, 8, 8, 8, 8, 8, 8};
const int32_t FftSplitTile_Sse41[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 12, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {
constexpr FftPlan kPlan = {
    4, 18, 17, 19, false, FftSplitFirst_Sse41, FftSplitTile_Sse41,
    FftZeroBytes_Sse41, FftBuildSines_Sse41, FftBuildBitReverseTable_Ssse3, FftBuildTwiddles_Sse41,
    FftBuildRealForwardTable_Sse41, FftBuildRealInverseTable_Ssse3, FftBuildTileTables_Avx,
    FftLargeSpecSizes_Sse41, FftBuildLargePlan_Sse41, FftBuildLargeLevel_Sse41};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Sse41, Simd)

float* FftBuildRealForwardTable_Sse41(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
float* FftBuildTwiddles_Sse41(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  return FftTwiddlesSimd(c, sines, sineOrder, out, false);
}

EK_FFT_BITREV_MEMBERS(Sse41, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
EK_FFT_BITREV_DOUBLE_MEMBERS(Sse41)
