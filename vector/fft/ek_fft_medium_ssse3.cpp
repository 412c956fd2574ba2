// Real FFT, Ssse3 variant: the medium-order complex kernels, planar and dual forms.
#include "vector/fft/ek_fft_medium_impl.h"

EK_FFT_MEDIUM_MEMBERS(Ssse3, FftShapeNewest)
EK_FFT_PLANAR_DUAL_MEMBERS(Ssse3)
