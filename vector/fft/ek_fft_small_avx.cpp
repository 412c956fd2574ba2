// Small-order FFT kernels and tables of the Avx variant.
#define EK_FFT_SMALL_TAG Avx
#define EK_FFT_SMALL_SIMD 1
#define EK_FFT_SMALL_ONE Sse2
#define EK_FFT_SMALL_FOUR Ssse3
#include "vector/fft/ek_fft_small_impl.h"
