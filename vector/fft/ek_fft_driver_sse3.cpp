// Real FFT, Sse3 variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

EK_FFT_DRIVER_SIMD(Sse3, FftMediumMax_Sse3 - 1, FftMediumMax_Sse3, true)
