// Real FFT, Sse3 variant: tile kernels and the large-order transforms.
#include "vector/fft/ek_fft_large_impl.h"

EK_FFT_TILE_MEMBERS(Sse3)
EK_FFT_LARGE_MEMBERS(Sse3, 16, 18, false)
