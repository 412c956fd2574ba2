// Real FFT, Avx variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

EK_FFT_DRIVER_SIMD(Avx, FftMediumMax_Avx - 1, FftMediumMax_Avx, false)
