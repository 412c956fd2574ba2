// Real FFT, Ssse3 variant: tile kernels and the large-order transforms.
#include "vector/fft/ek_fft_large_impl.h"

EK_FFT_TILE_MEMBERS(Ssse3)
EK_FFT_NATURAL_MEMBERS(Ssse3)
EK_FFT_LARGE_MEMBERS(Ssse3, 17, 19, false)
