// Real FFT, Sse2 variant: tile kernels and the large-order transforms (out of place
// at orders 17 and 18 the tiles go straight from source to destination).
#include "vector/fft/ek_fft_large_impl.h"

EK_FFT_TILE_MEMBERS(Sse2)
EK_FFT_LARGE_MEMBERS(Sse2, 15, 17, true)
