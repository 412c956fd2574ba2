// Real FFT, generic variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

// Binds the generic routines to the shared driver through kDriverOps, a table of limits, kernels
// and function pointers that EK_FFT_DRIVER_MEMBERS takes as its argument. The thin wrappers give
// the plain routines the signatures the table expects, dropping arguments they have no use for.
void FftRealForwardPost_Gen(float* data, int32_t m, int32_t, const float* table) {
  FftSplitForwardPlain(data, m, table);
}
// Reads from src and writes to dst, whereas the forward step works in place on data.
void FftRealInversePre_Gen(const float* src, float* dst, int32_t m, int32_t, const float* table) {
  FftSplitInversePlain(src, dst, m, table);
}

namespace {
// The unnamed last pointer is ignored, so these passes run in place in data.
void FftPassesForward(float* data, int32_t m, const float* tw, float*) { FftComplexForwardPasses_Gen(data, m, tw); }
void FftPassesInverse(float* data, int32_t m, const float* tw, float*) { FftComplexInversePasses_Gen(data, m, tw); }
// No one-call complex FFT: orders 7-11 reverse, then run the passes.
const FftDriverOps kDriverOps = {FftRealMax_Gen,
                                 6,
                                 6,
                                 FftMediumMax_Gen,
                                 &FftSmallForwardKernels_Gen,
                                 &FftSmallInverseKernels_Gen,
                                 nullptr,
                                 nullptr,
                                 FftBitReverseInPlace_Gen,
                                 FftBitReverseCopy_Gen,
                                 {FftPassesForward, FftPassesInverse},
                                 {FftLargeForward_Gen, FftLargeInverse_Gen},
                                 FftRealForwardPost_Gen,
                                 FftRealInversePre_Gen,
                                 VecMulScalarInPlace32f_Gen};
}  // namespace

EK_FFT_DRIVER_MEMBERS(Gen, kDriverOps)
