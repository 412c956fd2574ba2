// Real FFT, Avx variant: tile kernels and the large-order transforms.
#include "vector/fft/ek_fft_large_impl.h"

EK_FFT_TILE_MEMBERS(Avx)
EK_FFT_NATURAL_MEMBERS(Avx)
EK_FFT_LARGE_MEMBERS(Avx, 17, 19, false)
