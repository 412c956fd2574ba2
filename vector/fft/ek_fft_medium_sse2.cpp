// Real FFT, Sse2 variant: the medium-order complex kernels (no blocks; odd orders
// start with 8-point transforms).
#include "vector/fft/ek_fft_medium_impl.h"

namespace {
constexpr FftMediumShape kShape{0, true, false};
}

EK_FFT_MEDIUM_MEMBERS(Sse2, kShape)
