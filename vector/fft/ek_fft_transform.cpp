// Dispatch of the real FFT's transforms: each variant's entry runs its driver in place.
#include "vector/fft/ek_fft.h"

// Passing data as both source and destination makes each entry in place: the input samples are
// overwritten by the result. The driver's status goes back to the caller unchanged.
#define EK_FFT_TRANSFORM_ENTRIES(T)                                                         \
  int32_t FftForwardReal32f_##T(float* data, const FftSpecReal32f* spec, uint8_t* buffer) { \
    return FftRealForwardDriver_##T(data, data, spec, buffer);                              \
  }                                                                                         \
  int32_t FftInverseReal32f_##T(float* data, const FftSpecReal32f* spec, uint8_t* buffer) { \
    return FftRealInverseDriver_##T(data, data, spec, buffer);                              \
  }
EK_FFT_TRANSFORM_ENTRIES(Gen)
EK_FFT_TRANSFORM_ENTRIES(Sse2)
EK_FFT_TRANSFORM_ENTRIES(Sse3)
EK_FFT_TRANSFORM_ENTRIES(Ssse3)
EK_FFT_TRANSFORM_ENTRIES(Sse41)
EK_FFT_TRANSFORM_ENTRIES(Avx)
#undef EK_FFT_TRANSFORM_ENTRIES

const FftForwardReal32fFn FftForwardReal32fTable[VecVariantCount] = EK_VEC_SIX(FftForwardReal32f);
// Entries have to stand in the order that VecDispatchIndex counts the variants, the same as in the
// forward table, or a call would run another variant's driver.
const FftInverseReal32fFn FftInverseReal32fTable[VecVariantCount] = EK_VEC_SIX(FftInverseReal32f);

// The index is read on each call and not range-checked here, so it has to be below
// VecVariantCount.
int32_t FftForwardReal32f(float* data, const FftSpecReal32f* spec, uint8_t* buffer) {
  return FftForwardReal32fTable[VecDispatchIndex](data, spec, buffer);
}
int32_t FftInverseReal32f(float* data, const FftSpecReal32f* spec, uint8_t* buffer) {
  return FftInverseReal32fTable[VecDispatchIndex](data, spec, buffer);
}
