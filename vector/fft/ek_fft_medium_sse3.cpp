// Real FFT, Sse3 variant: the medium-order complex kernels (1024-point blocks).
#include "vector/fft/ek_fft_medium_impl.h"

namespace {
constexpr FftMediumShape kShape{1024, false, false};
}

EK_FFT_MEDIUM_MEMBERS(Sse3, kShape)
