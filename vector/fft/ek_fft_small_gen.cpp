// Small-order FFT kernels and tables of the Gen variant.
#include <cstring>

#include "vector/fft/ek_fft_small.h"

// One-point transforms: integer copies, so every bit pattern survives.
void FftSmallRealForward0_Gen(const float* src, float* dst) { std::memcpy(dst, src, 4); }
void FftSmallComplexForward0_Gen(const float* src, float* dst) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

#define EK_FFT_SMALL_TAG Gen
#define EK_FFT_SMALL_SIMD 0
#define EK_FFT_SMALL_ONE Gen
#define EK_FFT_SMALL_FOUR Gen
#define EK_FFT_SMALL_OWN_ONE 1
#define EK_FFT_SMALL_OWN_FOUR 1
#include "vector/fft/ek_fft_small_impl.h"
