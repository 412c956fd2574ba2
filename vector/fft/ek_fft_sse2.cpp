// Real FFT, Sse2 variant: record sizing and building, its table builders, the
// bit-reversal kernels.
#include "vector/fft/ek_fft_build_impl.h"

// Indexed by complex order.
const int32_t FftSplitFirst_Sse2[FftSplitCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   4, 4, 4, 5, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// Read at the same index as FftSplitFirst_Sse2: complex order 19 pairs 5 there with 13 here, and
// order 22 pairs 8 with 14. Both tables are zero up to order 15 and nonzero from 16, so an edit to
// one must keep that boundary in the other.
const int32_t FftSplitTile_Sse2[FftSplitCount] = {0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                                  9, 10, 10, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14};

namespace {
// tileFrom is one above 16, the first complex order with nonzero split entries, so it has to move
// together with the tables. The tile table builder is the Sse3 one, as this variant defines none.
// Designated initializers must stay in the declaration order of FftPlan.
constexpr FftPlan kPlan = {
    .realMax = FftRealMax_Sse2,
    .mediumMax = FftMediumMax_Sse2,
    .leafMax = FftMediumMax_Sse2 - 1,
    .tileFrom = 17,
    .generic = false,
    .splitFirst = FftSplitFirst_Sse2,
    .splitTile = FftSplitTile_Sse2,
    .zero = FftZeroBytes_Sse2,
    .sines = FftBuildSines_Sse2,
    .bitReverse = FftBuildBitReverseTable_Sse2,
    .twiddles = FftBuildTwiddles_Sse2,
    .realForward = FftBuildRealForwardTable_Sse2,
    .realInverse = FftBuildRealInverseTable_Sse2,
    .tileTables = FftBuildTileTables_Sse3,
    .largeSizes = FftLargeSpecSizes_Sse2,
    .largePlan = FftBuildLargePlan_Sse2,
    .largeLevel = FftBuildLargeLevel_Sse2,
};
}  // namespace

EK_FFT_SPEC_DEFINITIONS(Sse2, Simd)

float* FftBuildRealForwardTable_Sse2(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  // The last argument selects the direction: true here, false in the inverse builder.
  return FftRealTableSimd(order, sines, sineOrder, out, true);
}
float* FftBuildRealInverseTable_Sse2(int32_t order, const float* sines, int32_t sineOrder, float* out) {
  return FftRealTableSimd(order, sines, sineOrder, out, false);
}
float* FftBuildTwiddles_Sse2(int32_t c, const float* sines, int32_t sineOrder, float* out) {
  // Sse2 passes true as the last argument where the Sse3 and Sse41 builders pass false, so its
  // twiddle tables must not be swapped for theirs unchecked.
  return FftTwiddlesSimd(c, sines, sineOrder, out, true);
}
// The Sse3 plan also points at this builder, so a change to the table layout reaches that variant
// too.
int32_t* FftBuildBitReverseTable_Sse2(int32_t c, int32_t* out) { return FftReversalTable(c, out); }

EK_FFT_BITREV_MEMBERS(Sse2, FftBitReverseCopyTurn, FftBitReverseCopy32fTurn)
