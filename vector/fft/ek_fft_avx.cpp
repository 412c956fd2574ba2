// Real FFT, Avx variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Avx[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 5, 8, 7, 8, 8, 8, 8, 8, 8, 8};
const int32_t FftSplitTile_Avx[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 12, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {
constexpr FftPlan kPlan = {
    4, 18, 17, 19, false, FftSplitFirst_Avx, FftSplitTile_Avx,
    FftZeroBytes_Avx, FftBuildSines_Avx, FftBuildBitReverseTable_Ssse3, FftBuildTwiddles_Sse41,
    FftBuildRealForwardTable_Avx, FftBuildRealInverseTable_Ssse3, FftBuildTileTables_Avx,
    FftLargeSpecSizes_Avx, FftBuildLargePlan_Avx, FftBuildLargeLevel_Avx};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Avx, Simd)

float* FftBuildRealForwardTable_Avx(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
int32_t* FftBuildTileTables_Avx(int32_t m, int32_t h, int32_t* out) { return FftTileTables(m, h, out); }
int32_t* FftBuildTileSwapList_Avx(int32_t t, int32_t* list) { return FftSwapList(t, list); }

EK_FFT_BITREV_MEMBERS(Avx, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
EK_FFT_BITREV_DOUBLE_MEMBERS(Avx)
