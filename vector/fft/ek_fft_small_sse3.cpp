// Small-order FFT kernels and tables of the Sse3 variant.
#define EK_FFT_SMALL_TAG Sse3
#define EK_FFT_SMALL_SIMD 1
#define EK_FFT_SMALL_ONE Sse2
#define EK_FFT_SMALL_FOUR Sse3
#define EK_FFT_SMALL_OWN_FOUR 1
#include "vector/fft/ek_fft_small_impl.h"
