// Real FFT, Sse41 variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

EK_FFT_DRIVER_SIMD(Sse41, FftMediumMax_Sse41 - 1, FftMediumMax_Sse41, false)
