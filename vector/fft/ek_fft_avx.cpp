// Real FFT, Avx variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Avx[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 4, 4, 4, 5, 8, 7, 8, 8, 8, 8, 8, 8, 8};
// Runs parallel to FftSplitFirst_Avx, with zeros at the same orders: order 21 reads 5 there and 12
// here.
const int32_t FftSplitTile_Avx[FftSplitCount] = {0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                                 0, 0, 10, 10, 10, 12, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {
// Bit-reversal, twiddle and real-inverse builders are the Ssse3 and Sse41 ones, so changing those
// changes this variant too.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Avx,
    .mediumMax = FftMediumMax_Avx,
    .leafMax = FftMediumMax_Avx - 1,
    .tileFrom = 19,
    .generic = false,
    .splitFirst = FftSplitFirst_Avx,
    .splitTile = FftSplitTile_Avx,
    .zero = FftZeroBytes_Avx,
    .sines = FftBuildSines_Avx,
    .bitReverse = FftBuildBitReverseTable_Ssse3,
    .twiddles = FftBuildTwiddles_Sse41,
    .realForward = FftBuildRealForwardTable_Avx,
    .realInverse = FftBuildRealInverseTable_Ssse3,
    .tileTables = FftBuildTileTables_Avx,
    .largeSizes = FftLargeSpecSizes_Avx,
    .largePlan = FftBuildLargePlan_Avx,
    .largeLevel = FftBuildLargeLevel_Avx,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Avx, Simd)

float* FftBuildRealForwardTable_Avx(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
// Needs m >= 2h. With m = 10, h = 4 the four tile entries are 0, 32, 16, 48, and the swap list of
// order 8 follows directly.
int32_t* FftBuildTileTables_Avx(int32_t m, int32_t h, int32_t* out) { return FftTileTables(m, h, out); }
// Order 4 gives 4, 8, 0, 12, 0: one pair, its terminator, one self-reversed entry, the closing 0.
int32_t* FftBuildTileSwapList_Avx(int32_t t, int32_t* list) { return FftSwapList(t, list); }

// The turns only pick scatter or gather order; reversal is its own inverse, so both give the same
// output.
EK_FFT_BITREV_MEMBERS(Avx, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
EK_FFT_BITREV_DOUBLE_MEMBERS(Avx)
