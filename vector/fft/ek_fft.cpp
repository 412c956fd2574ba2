// Dispatch of the real FFT's record operations.
#include "vector/fft/ek_fft.h"

// Routes record creation, sizing and release through VecDispatchIndex, which is read on every
// call. The index must stay put while a record lives, because table layouts differ between
// variants.
const FftInitReal32fFn FftInitReal32fTable[VecVariantCount] = EK_VEC_SIX(FftInitReal32f);
// Every slot repeats the Gen function, so any valid index works without per-variant code.
const FftGetBufferSizeReal32fFn FftGetBufferSizeReal32fTable[VecVariantCount] = {
    FftGetBufferSizeReal32f_Gen, FftGetBufferSizeReal32f_Gen, FftGetBufferSizeReal32f_Gen,
    FftGetBufferSizeReal32f_Gen, FftGetBufferSizeReal32f_Gen, FftGetBufferSizeReal32f_Gen};
const FftFreeReal32fFn FftFreeReal32fTable[VecVariantCount] = {FftFreeReal32f_Gen, FftFreeReal32f_Gen,
                                                               FftFreeReal32f_Gen, FftFreeReal32f_Gen,
                                                               FftFreeReal32f_Gen, FftFreeReal32f_Gen};

// Nothing is checked here; the chosen variant validates the arguments and its status is returned
// unchanged.
int32_t FftInitReal32f(FftSpecReal32f** spec, int32_t order, int32_t flag, int32_t hint) {
  return FftInitReal32fTable[VecDispatchIndex](spec, order, flag, hint);
}
int32_t FftGetBufferSizeReal32f(const FftSpecReal32f* spec, int32_t* bytes) {
  return FftGetBufferSizeReal32fTable[VecDispatchIndex](spec, bytes);
}
int32_t FftFreeReal32f(FftSpecReal32f* spec) { return FftFreeReal32fTable[VecDispatchIndex](spec); }
