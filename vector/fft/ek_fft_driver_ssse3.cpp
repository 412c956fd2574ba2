// Real FFT, Ssse3 variant: the forward and inverse drivers and the real split.
#include "vector/fft/ek_fft_driver_impl.h"

EK_FFT_DRIVER_SIMD(Ssse3, FftMediumMax_Ssse3 - 1, FftMediumMax_Ssse3, false)
