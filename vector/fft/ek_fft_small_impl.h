// One variant's small-order kernels and its two tables. The variant's file defines
// EK_FFT_SMALL_TAG (Gen, Sse2, ...), EK_FFT_SMALL_SIMD (0 for Gen, else 1),
// EK_FFT_SMALL_ONE (the tag of the one- and two-point kernels its tables hold),
// EK_FFT_SMALL_FOUR (the tag of its four-point real kernels) and, when that is its
// own tag, EK_FFT_SMALL_OWN_FOUR; EK_FFT_SMALL_OWN_ONE when it defines the one- and
// two-point kernels (Gen, Sse2); then it includes this file.
#include "vector/fft/ek_fft_small.h"
#include "vector/fft/ek_fft_small_complex.h"
#include "vector/fft/ek_fft_small_flow.h"

#define EKF_CAT2(a, b) a##_##b
#define EKF_CAT(a, b) EKF_CAT2(a, b)
#define EKF(name) EKF_CAT(name, EK_FFT_SMALL_TAG)
#define EKF_ONE(name) EKF_CAT(name, EK_FFT_SMALL_ONE)
#define EKF_FOUR(name) EKF_CAT(name, EK_FFT_SMALL_FOUR)

// A kernel and its scaled twin: Kind Dir k (Scaled) from fn<args..., kScaled>.
#define EKF_PAIR(Kind, Dir, k, fn, ...)                                             \
  void EKF(FftSmall##Kind##Dir##k)(const float* src, float* dst) {                  \
    fn<__VA_ARGS__ __VA_OPT__(, ) false>(src, dst, 1.0f);                           \
  }                                                                                 \
  void EKF(FftSmall##Kind##Dir##Scaled##k)(const float* src, float* dst, float f) { \
    fn<__VA_ARGS__ __VA_OPT__(, ) true>(src, dst, f);                               \
  }

#ifdef EK_FFT_SMALL_OWN_ONE
// One and two points, scalar: x0 + x1, x0 - x1 (of both parts for complex values);
// the scaled twins multiply each result (or the one value) by f.
void EKF(FftSmallRealForward1)(const float* src, float* dst) {
  const float x0 = src[0], x1 = src[1];
  dst[0] = x0 + x1;
  dst[1] = x0 - x1;
}
void EKF(FftSmallRealForwardScaled0)(const float* src, float* dst, float f) { dst[0] = src[0] * f; }
void EKF(FftSmallRealForwardScaled1)(const float* src, float* dst, float f) {
  const float x0 = src[0], x1 = src[1];
  dst[0] = (x0 + x1) * f;
  dst[1] = (x0 - x1) * f;
}
void EKF(FftSmallComplexForward1)(const float* src, float* dst) {
  const float r0 = src[0], i0 = src[1], r1 = src[2], i1 = src[3];
  dst[0] = r0 + r1;
  dst[1] = i0 + i1;
  dst[2] = r0 - r1;
  dst[3] = i0 - i1;
}
void EKF(FftSmallComplexForwardScaled0)(const float* src, float* dst, float f) {
  const float r = src[0], i = src[1];
  dst[0] = r * f;
  dst[1] = i * f;
}
void EKF(FftSmallComplexForwardScaled1)(const float* src, float* dst, float f) {
  const float r0 = src[0], i0 = src[1], r1 = src[2], i1 = src[3];
  dst[0] = (r0 + r1) * f;
  dst[1] = (i0 + i1) * f;
  dst[2] = (r0 - r1) * f;
  dst[3] = (i0 - i1) * f;
}
#endif

#ifdef EK_FFT_SMALL_OWN_FOUR
EKF_PAIR(Real, Forward, 2, ForwardReal2)
EKF_PAIR(Real, Inverse, 2, InverseReal, 4)
#endif
EKF_PAIR(Real, Forward, 3, ForwardReal, 8)
EKF_PAIR(Real, Forward, 4, ForwardReal, 16)
EKF_PAIR(Real, Forward, 5, ForwardReal, 32)
EKF_PAIR(Real, Inverse, 3, InverseReal, 8)
EKF_PAIR(Real, Inverse, 4, InverseReal, 16)
EKF_PAIR(Real, Inverse, 5, InverseReal, 32)
EKF_PAIR(Complex, Forward, 2, Complex2, false)
EKF_PAIR(Complex, Forward, 3, ForwardComplex3)
EKF_PAIR(Complex, Forward, 4, ComplexLarge, 4, false)
EKF_PAIR(Complex, Forward, 5, ComplexLarge, 5, false)
#if EK_FFT_SMALL_SIMD
EKF_PAIR(Complex, Inverse, 2, Complex2, true)
EKF_PAIR(Complex, Inverse, 3, InverseComplex3)
EKF_PAIR(Complex, Inverse, 4, ComplexLarge, 4, true)
EKF_PAIR(Complex, Inverse, 5, ComplexLarge, 5, true)
#else
EKF_PAIR(Complex, Inverse, 2, GenInverseComplex, 4)
EKF_PAIR(Complex, Inverse, 3, GenInverseComplex, 8)
EKF_PAIR(Complex, Inverse, 4, GenInverseComplex, 16)
EKF_PAIR(Complex, Inverse, 5, GenInverseComplex, 32)
#endif

// Slots 6s + k; orders 0 and 1 are their own inverses and fill both tables.
#define EKF_TABLE(Dir)                                                                                                 \
  const FftSmallKernelTable EKF(FftSmall##Dir##Kernels) = {                                                            \
      {FftSmallRealForward0_Gen, EKF_ONE(FftSmallRealForward1), EKF_FOUR(FftSmallReal##Dir##2),                        \
       EKF(FftSmallReal##Dir##3), EKF(FftSmallReal##Dir##4), EKF(FftSmallReal##Dir##5)},                               \
      {EKF_ONE(FftSmallRealForwardScaled0), EKF_ONE(FftSmallRealForwardScaled1), EKF_FOUR(FftSmallReal##Dir##Scaled2), \
       EKF(FftSmallReal##Dir##Scaled3), EKF(FftSmallReal##Dir##Scaled4), EKF(FftSmallReal##Dir##Scaled5)},             \
      {FftSmallComplexForward0_Gen, EKF_ONE(FftSmallComplexForward1), EKF(FftSmallComplex##Dir##2),                    \
       EKF(FftSmallComplex##Dir##3), EKF(FftSmallComplex##Dir##4), EKF(FftSmallComplex##Dir##5)},                      \
      {EKF_ONE(FftSmallComplexForwardScaled0), EKF_ONE(FftSmallComplexForwardScaled1),                                 \
       EKF(FftSmallComplex##Dir##Scaled2), EKF(FftSmallComplex##Dir##Scaled3), EKF(FftSmallComplex##Dir##Scaled4),     \
       EKF(FftSmallComplex##Dir##Scaled5)}};

EKF_TABLE(Forward)
EKF_TABLE(Inverse)
