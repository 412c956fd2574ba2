// Real FFT, Sse2 variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

EK_FFT_DRIVER_SIMD(Sse2, FftMediumMax_Sse2 - 1, FftMediumMax_Sse2, false)
