// Real FFT, Sse41 variant: tile kernels and the large-order transforms.
#include "vector/fft/ek_fft_large_impl.h"

EK_FFT_TILE_MEMBERS(Sse41)
EK_FFT_NATURAL_MEMBERS(Sse41)
EK_FFT_LARGE_MEMBERS(Sse41, 17, 19, false)
